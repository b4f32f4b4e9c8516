#pragma once

#include <cstdio>
#include <cstdlib>

// Invariants of our own code, checked in every build: a broken invariant is a bug worth a crash
// report, never something to limp on from.
#define KELVARO_ASSERT(cond)                                                                  \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)
