#pragma once

#include <cstdio>

// The program itself, from its arguments in UTF-8 (argv[0] the program's name) to its exit
// status. It is defined above everything (main/); each system's entry point, program_entry.cpp
// in its file layer's folder, calls it: platform/posix's main() as it is, platform/windows's
// wmain() after turning the system's UTF-16 arguments into these. What goes wrong is told on
// `messages`: standard error, unless the entry point has a better place for it.
int runProgram(int argc, char** argv, std::FILE* messages);
