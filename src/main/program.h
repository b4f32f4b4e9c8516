#pragma once

// The program itself, from its arguments in UTF-8 (argv[0] the program's name) to its exit
// status. main() calls it where the system hands over such arguments; on Windows the entry
// point turns the system's UTF-16 arguments into them first.
int runProgram(int argc, char** argv);
