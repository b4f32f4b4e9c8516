#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "platform/ids.h"
#include "platform/platform.h"
#include "tests/contract/driver.h"
#include "tests/contract/main_window.h"

namespace kelvaro::contract {

// The main window with its furniture and both canvases, built as the program builds them.
class SeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        beginTest();
        stripScrollBar = openFurnishedMainWindow(100);
        ASSERT_GE(stripScrollBar, 0);
        windowsShown();
        drainEvents();
    }

    void TearDown() override {
        platform::closeWindow(kPreviewWindow);
        platform::closeWindow(kMainWindow);
        drainEvents();
        endTest();
    }

    // Stays -1 until SetUp creates the bar, whose handle the platform chooses.
    int stripScrollBar = -1;
};

}  // namespace kelvaro::contract
