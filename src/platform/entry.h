#pragma once

#include <cstdio>

// The program itself, from its arguments in UTF-8 (argv[0] the program's name) to its exit
// status. It is defined above everything (main/); a system whose entry point hands over other
// arguments calls it from its own entry point (platform/windows turns the system's UTF-16
// arguments into these first), and elsewhere main() calls it directly. What goes wrong is told
// on `messages`: standard error, unless the entry point has a better place for it.
int runProgram(int argc, char** argv, std::FILE* messages);
