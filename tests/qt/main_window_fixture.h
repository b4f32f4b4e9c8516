#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include "platform/ids.h"
#include "platform/platform.h"
#include "platform/qt/qt_internal.h"
#include "tests/contract/main_window.h"

namespace kelvaro::platform::qt {

using contract::drainEvents;

// The events beyond the Changed reports of one gadget (a field being typed into, a scroll bar
// being moved), which only wake the loop: the commands and mouse events a test looks for.
inline std::vector<Event> besidesChangesOf(int gadget, std::vector<Event> events) {
    std::erase_if(events, [gadget](const Event& event) {
        return event.type == EventType::Gadget && event.gadget == gadget &&
               event.kind == GadgetEventKind::Changed;
    });
    return events;
}

// The main window with all its furniture, active.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        stripScrollBar = contract::openFurnishedMainWindow(100);
        ASSERT_GE(stripScrollBar, 0);

        QWidget* window = mainWindowWidget();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        drainEvents();
    }

    void TearDown() override {
        closeWindow(kMainWindow);
        drainEvents();
    }

    int stripScrollBar = -1;
};

}  // namespace kelvaro::platform::qt
