#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "frames/frame_strip.h"
#include "platform/files_testing.h"
#include "platform/ids.h"
#include "support/scripted_platform.h"

namespace kelvaro {

// The whole program on the scripted desktop, started as the real one is.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        files::testing::clearFaults();
        scripted::reset();
        ASSERT_TRUE(startApplication(state));
    }
    void TearDown() override {
        shutdownApplication(state);
        files::testing::clearFaults();
    }

    // Runs passes until the queued events are used up (and `extra` more); false once the
    // program has ended.
    bool runQueued(int extra = 1) {
        while (!scripted::desktop().events.empty()) {
            if (!runPass(state, 0))
                return false;
        }
        for (int i = 0; i < extra; ++i) {
            if (!runPass(state, 0))
                return false;
        }
        return true;
    }
    void addFrames(int count) {
        for (int i = 0; i < count; ++i)
            scripted::pushCommand(kCmdNewFrame);
        ASSERT_TRUE(runQueued());
    }
    // Clicks the strip row of the frame at `position`, as the user picks a frame.
    void selectFrame(int position) {
        scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftClick,
                             position * kStripRowPitch + 20 - strip().scrollPosition);
        ASSERT_TRUE(runQueued());
        ASSERT_EQ(strip().selectedIndex, position);
    }
    Document& doc() { return state.doc; }
    // The frame the editor's actions work on: the selection, or while the preview is open the
    // frame it shows.
    int current() const {
        return scripted::desktop().previewOpen ? state.playback.position : state.doc.selected;
    }
    FrameStrip& strip() { return *state.doc.strip; }

    AppState state;
};

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return (root_ / name).string(); }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// The names in a folder, sorted as a listing is.
std::vector<std::string> folderContents(const std::filesystem::path& folder);

}  // namespace kelvaro
