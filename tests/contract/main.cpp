#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "tests/contract/driver.h"

// One platform for the whole run, started the way the program starts it.
int main(int argc, char** argv) {
    kelvaro::contract::prepareProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (!kelvaro::platform::initialise()) {
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    kelvaro::platform::shutdown();
#if defined(__EMSCRIPTEN__)
    // A main that waited through Asyncify (the page's) returns to no one who reads its status.
    std::exit(result);
#endif
    return result;
}
