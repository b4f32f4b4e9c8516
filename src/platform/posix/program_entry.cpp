#include <cstdio>

#include "platform/entry.h"

// The system hands over the arguments in the form runProgram takes them, and standard error is
// where a terminal's user looks.
int main(int argc, char** argv) {
    return runProgram(argc, argv, stderr);
}
