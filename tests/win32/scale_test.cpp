// The Win32 desktop at the display scales laptops and monitors run at: everything the logic lays
// out in 96-DPI pixels is placed at the monitor's scale, every label fits its control, pictures
// are enlarged, and a pointer position maps back to the picture pixel under it.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui_layout.h"
#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"
#include "preview/preview_layout.h"
#include "tests/contract/main_window.h"

namespace kelvaro {
namespace {

namespace win32 = platform::win32;

const Rect kEditorRect = mainWindowGadgets().editorCanvas;
const Rect kStripCanvasRect = mainWindowGadgets().stripCanvas;
constexpr int kScales[] = {96, 120, 144, 192};

std::wstring textOf(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// How wide the text is in the control's own font.
int textWidth(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return static_cast<int>(size.cx);
}

RECT placeIn(HWND control, HWND parent) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void expectPlaced(HWND control, HWND parent, Rect logical, int dpi, const char* what) {
    const RECT shown = placeIn(control, parent);
    const Rect expected = win32::toDevice(logical, dpi);
    EXPECT_EQ(shown.left, expected.x) << what;
    EXPECT_EQ(shown.top, expected.y) << what;
    EXPECT_EQ(shown.right - shown.left, expected.width) << what;
    EXPECT_EQ(shown.bottom - shown.top, expected.height) << what;
}

class DisplayScale : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        dpi = GetParam();
        win32::gui().forcedDpi = dpi;
        ASSERT_TRUE(platform::initialise());
        ASSERT_GE(contract::openFurnishedMainWindow(1000), 0);
        ASSERT_TRUE(platform::openPreviewWindow(previewWindowSpec()));
    }
    void TearDown() override {
        platform::shutdown();
        win32::gui().forcedDpi = 0;
    }

    static HWND main() { return win32::gui().mainWindow; }
    static HWND preview() { return win32::gui().previewWindow; }
    static HWND gadget(int id) { return win32::gadgetWindow(id); }
    int scaled(int logical) const { return win32::toDevice(logical, dpi); }

    // Everything the main window and the preview lay out, at the scale of the test.
    void expectFurnitureAt(int at) {
        RECT client;
        GetClientRect(main(), &client);
        EXPECT_EQ(client.right, win32::toDevice(kMainClientWidth, at));
        HWND toolbar = win32::gui().toolbar;
        ASSERT_NE(toolbar, nullptr);
        RECT bar;
        GetWindowRect(toolbar, &bar);
        EXPECT_EQ(bar.bottom - bar.top, win32::toDevice(40, at));
        int iconWidth = 0;
        int iconHeight = 0;
        ImageList_GetIconSize(
            reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0)), &iconWidth,
            &iconHeight);
        EXPECT_EQ(iconWidth, win32::toDevice(kToolbarIconSize, at));

        HWND status = win32::gui().statusBar;
        ASSERT_NE(status, nullptr);
        int edges[2] = {};
        ASSERT_EQ(SendMessageW(status, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges)), 2);
        EXPECT_EQ(edges[0], win32::toDevice(170, at));
        EXPECT_EQ(edges[1], win32::toDevice(290, at));
        RECT statusRect;
        GetWindowRect(status, &statusRect);
        EXPECT_GE(statusRect.bottom - statusRect.top, win32::toDevice(18, at));
        HWND combo = gadget(kOnionCombo);
        ASSERT_NE(combo, nullptr);
        const RECT comboPlace = placeIn(combo, status);
        const Rect comboExpected = win32::toDevice(statusBarSpec().comboRect, at);
        EXPECT_EQ(comboPlace.left, comboExpected.x);
        EXPECT_EQ(comboPlace.right - comboPlace.left, comboExpected.width);
        EXPECT_LE(comboPlace.bottom, statusRect.bottom - statusRect.top)
            << "the combo sits on the bar";

        // The onion label ends before the combo that covers the field's right part.
        wchar_t label[64] = {};
        SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(label));
        RECT field;
        SendMessageW(status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&field));
        EXPECT_LE(field.left + textWidth(status, label), comboPlace.left) << "\"" << label << "\"";

        expectPlaced(gadget(kEditorCanvas), main(), kEditorRect, at, "editor canvas");
        expectPlaced(gadget(kStripCanvas), main(), kStripCanvasRect, at, "strip canvas");

        const PreviewWindowSpec spec = previewWindowSpec();
        RECT previewClient;
        GetClientRect(preview(), &previewClient);
        EXPECT_EQ(previewClient.right, win32::toDevice(spec.clientWidth, at));
        EXPECT_EQ(previewClient.bottom, win32::toDevice(spec.clientHeight, at));
        expectPlaced(gadget(kPreviewCanvas), preview(), spec.canvas, at, "preview canvas");
        expectPlaced(gadget(kPlayButton), preview(), spec.playButton, at, "Play");
        expectPlaced(gadget(kFpsField), preview(), spec.fpsField, at, "FPS field");
        // Each text fits its control, with the room the control's own edges take.
        HWND play = gadget(kPlayButton);
        RECT playClient;
        GetClientRect(play, &playClient);
        EXPECT_LE(textWidth(play, textOf(play)) + 2 * GetSystemMetrics(SM_CXEDGE) + 4,
                  playClient.right)
            << "Play";
        for (HWND child = GetWindow(preview(), GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[32] = {};
            GetClassNameW(child, className, 32);
            if (std::wstring(className) == L"Static") {
                RECT labelClient;
                GetClientRect(child, &labelClient);
                EXPECT_LE(textWidth(child, textOf(child)), labelClient.right)
                    << "label \"" << std::string(win32::toUtf8(textOf(child))) << "\"";
            }
        }
    }

    int dpi = 96;
};

TEST_P(DisplayScale, FurnitureIsLaidOutAtTheScaleAndEveryTextFits) {
    expectFurnitureAt(dpi);
}

// Every monitor pixel of a canvas shows the picture pixel that the pointer over it reports, and
// at twice the scale each picture pixel is a 2 × 2 block.
TEST_P(DisplayScale, PicturePixelsAreEnlargedAndThePointerMapsBackToThem) {
    Image image(400, 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* pixel = image.row(y) + x * Image::kBytesPerPixel;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = static_cast<std::uint8_t>((x >> 8) | ((y >> 8) << 1));
        }
    }
    platform::presentCanvas(kEditorCanvas, image);
    HWND canvas = gadget(kEditorCanvas);
    UpdateWindow(canvas);
    platform::waitEvent(platform::monotonicMillis() + 50);
    RECT client;
    GetClientRect(canvas, &client);
    ASSERT_EQ(client.right, scaled(400));
    HDC dc = GetDC(canvas);
    int wrong = 0;
    // Every row and column at the start, around the middle and at the end.
    std::vector<int> lines;
    for (int d = 0; d < scaled(400); ++d) {
        if (d < 12 || (d > scaled(200) - 6 && d < scaled(200) + 6) || d >= scaled(400) - 12)
            lines.push_back(d);
    }
    for (const int dy : lines) {
        for (const int dx : lines) {
            const int x = win32::toLogical(dx, dpi);
            const int y = win32::toLogical(dy, dpi);
            const COLORREF expected = RGB((x >> 8) | ((y >> 8) << 1), y & 0xFF, x & 0xFF);
            if (GetPixel(dc, dx, dy) != expected && ++wrong < 5)
                ADD_FAILURE() << "monitor pixel " << dx << "," << dy;
        }
    }
    ReleaseDC(canvas, dc);
    EXPECT_EQ(wrong, 0);
    // The picture columns the first monitor columns show are the Linux program's at the same
    // scale (Qt's enlargement, read off its canvas at QT_SCALE_FACTOR 1.25, 1.5 and 2).
    const std::vector<int> linux =
        dpi == 120   ? std::vector<int>{0, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9}
        : dpi == 144 ? std::vector<int>{0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7}
        : dpi == 192 ? std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}
                     : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int d = 0; d < 12; ++d)
        EXPECT_EQ(win32::toLogical(d, dpi), linux[static_cast<std::size_t>(d)]) << "column " << d;
    if (dpi == 192) {
        for (int d = 0; d < 800; ++d)
            ASSERT_EQ(win32::toLogical(d, dpi), d / 2) << d;
    }

    // The pointer over the main window, read as the logic reads it.
    POINT corner{0, 0};
    ClientToScreen(main(), &corner);
    const RECT editor = placeIn(canvas, main());
    for (const int picture : {0, 1, 182, 224, 399}) {
        for (const int part : {0, 1}) {
            // The first and the last monitor pixel that show this picture pixel.
            int first = 0;
            while (win32::toLogical(first, dpi) < picture)
                ++first;
            int last = first;
            while (win32::toLogical(last + 1, dpi) == picture)
                ++last;
            const int d = part == 0 ? first : last;
            SetCursorPos(corner.x + editor.left + d, corner.y + editor.top + d);
            const Point pointer = platform::pointerOverMainWindow();
            EXPECT_EQ(pointer.x, picture) << "monitor pixel " << d;
            EXPECT_EQ(pointer.y - 40, picture) << "monitor pixel " << d;
        }
    }
}

// A window moved to a monitor of another scale lays itself out anew there, keeping what the
// user typed into the onion field.
TEST_P(DisplayScale, MovingToAMonitorOfAnotherScaleLaysTheWindowOutThere) {
    SetWindowTextW(gadget(kOnionCombo), L"7");
    const int other = dpi == 96 ? 144 : 96;
    RECT outer;
    GetWindowRect(main(), &outer);
    SendMessageW(main(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&outer));
    SendMessageW(preview(), WM_DPICHANGED, MAKEWPARAM(other, other),
                 reinterpret_cast<LPARAM>(&outer));
    dpi = other;
    expectFurnitureAt(other);
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "7");
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, DisplayScale, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Dpi" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kelvaro
