#pragma once

#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frames/frame_strip.h"
#include "platform/ids.h"
#include "platform/platform.h"
#include "tests/contract/driver.h"
#include "tests/contract/main_window.h"

namespace kelvaro::contract {

// Runs `present` where the strip's pictures are presented from: the strip's own thread, or,
// in a build without threads (a page from a plain web server), the loop's.
inline void presentAsTheStripDoes(const std::function<void()>& present) {
    if (kStripRepaint == StripRepaint::OnThread) {
        std::thread presenter(present);
        presenter.join();
    } else {
        present();
    }
}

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

    int stripScrollBar = -1;
};

}  // namespace kelvaro::contract
