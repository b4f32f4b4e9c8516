// The Win32 desktop driven through its real windows: messages go in as the system would send
// them, and what comes out is read through the seam.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ui_layout.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"
#include "preview/preview_layout.h"
#include "tests/contract/main_window.h"
#include "tests/contract/win32_drop_list.h"

namespace kelvaro {
namespace {

namespace win32 = platform::win32;

// Waits for the next event at most `millis`; a None event when nothing came.
Event nextEvent(int millis = 300) {
    // waitEvent takes a point on the monotonic clock, not a duration, so the wait is added to the
    // current time here.
    return platform::waitEvent(platform::monotonicMillis() + millis);
}

// Everything queued so far, until the queue stays empty for a moment.
std::vector<Event> drainEvents(int quietMillis = 50) {
    // The quiet time starts again after each event, so the call lasts as long as events keep
    // coming closer together than `quietMillis`. It also gives messages posted by a test the
    // chance to be dispatched, which is why some tests call it and ignore the result.
    std::vector<Event> events;
    for (Event event = nextEvent(quietMillis); event.type != EventType::None;
         event = nextEvent(quietMillis)) {
        events.push_back(event);
    }
    return events;
}

// Two events count as equal when these fields agree, so a field that a test must compare has to
// appear in this text. Comparing text also makes a failed check print both events in full.
std::string describe(const Event& event) {
    return "type " + std::to_string(static_cast<int>(event.type)) + " window " +
           std::to_string(event.window) + " command " + std::to_string(event.command) + " gadget " +
           std::to_string(event.gadget) + " kind " + std::to_string(static_cast<int>(event.kind)) +
           " y " + std::to_string(event.y) + " notches " + std::to_string(event.wheelNotches);
}

void expectEvents(const std::vector<Event>& expected, const std::vector<Event>& actual) {
    // The fatal check guards `actual[i]` below: with differing sizes the helper returns here,
    // though the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(describe(expected[i]), describe(actual[i])) << "event " << i;
    }
}

LPARAM pointAt(int x, int y) {
    // Each coordinate travels as a 16-bit word. A negative one keeps its two's complement bits:
    // -20 goes in as 0xFFEC and has to be read back as a signed word.
    return MAKELPARAM(x, y);
}

// Runs `action` on the GUI thread once a modal box has taken over the message loop.
class WhileModal {
public:
    // The timer belongs to no window, so its ticks are dispatched by whichever message loop runs
    // on this thread, including a box's own. The object must therefore be made on the GUI thread
    // before the call that blocks. With a null window the system picks the timer's id, which is
    // kept for KillTimer. Ticks repeat every 100 ms until one finds the box.
    explicit WhileModal(std::function<void()> action) {
        pending() = std::move(action);
        timer_ = SetTimer(nullptr, 0, 100, &WhileModal::fire);
    }
    // Where no box came up the timer is still running. The action refers to the caller's local
    // variables, so neither may outlive this object.
    ~WhileModal() {
        KillTimer(nullptr, timer_);
        pending() = nullptr;
    }

private:
    // A timer callback is a plain function without room for an object, so the action lives in a
    // static. Only one WhileModal may exist at a time: a second would overwrite the first one's
    // action.
    static std::function<void()>& pending() {
        static std::function<void()> action;
        return action;
    }
    static void CALLBACK fire(HWND, UINT, UINT_PTR timer, DWORD) {
        HWND box = GetActiveWindow();
        wchar_t className[16] = {};
        if (box != nullptr) {
            GetClassNameW(box, className, 16);
        }
        // "#32770" is the window class of the system's dialogs. Any other active window, or none,
        // leaves the timer running, and the next tick looks again.
        if (std::wstring(className) != L"#32770" || !pending()) {
            return;
        }
        // The timer is stopped and the action taken out before it runs, so that an action which
        // dispatches messages itself cannot be started a second time. The explicit reset is needed
        // because a moved-from std::function is not guaranteed to be empty.
        KillTimer(nullptr, timer);
        auto action = std::move(pending());
        pending() = nullptr;
        action();
    }

    UINT_PTR timer_ = 0;
};

std::wstring windowText(HWND hwnd) {
    wchar_t text[256] = {};
    // Text past 255 characters is cut off, and a null or untitled window gives an empty string.
    GetWindowTextW(hwnd, text, 256);
    return text;
}

class Win32Platform : public ::testing::Test {
protected:
    // Every test starts with a newly opened window. A failed assertion here skips the test's body,
    // but TearDown still runs. The events that opening causes are thrown away, so a test sees just
    // its own.
    void SetUp() override {
        ASSERT_TRUE(platform::initialise());
        ASSERT_GE(contract::openFurnishedMainWindow(1000), 0);
        drainEvents(20);
    }

    void TearDown() override { platform::shutdown(); }

    static HWND main() { return win32::gui().mainWindow; }
    static HWND gadget(int id) { return win32::gadgetWindow(id); }
};

TEST_F(Win32Platform, MainWindowHasFixedClientAreaWithMenuTakenOutOfIt) {
    RECT client;
    GetClientRect(main(), &client);
    MENUBARINFO menu{};
    menu.cbSize = sizeof menu;
    ASSERT_TRUE(GetMenuBarInfo(main(), OBJID_MENU, 0, &menu));
    const LONG_PTR style = GetWindowLongPtrW(main(), GWL_STYLE);
    // The outer size is worked out as if there were no menu (the FALSE below), so the window must
    // be exactly that large. A menu bar 20 pixels high would then leave a client height of at most
    // kMainClientHeight - 20.
    RECT requested{0, 0, kMainClientWidth, kMainClientHeight};
    AdjustWindowRectEx(&requested, static_cast<DWORD>(style), FALSE, 0);
    RECT outer;
    GetWindowRect(main(), &outer);
    EXPECT_EQ(requested.right - requested.left, outer.right - outer.left);
    EXPECT_EQ(requested.bottom - requested.top, outer.bottom - outer.top);
    EXPECT_EQ(kMainClientWidth, client.right);
    EXPECT_LE(client.bottom + (menu.rcBar.bottom - menu.rcBar.top), kMainClientHeight)
        << "the menu bar's height comes out of the client area the window was opened with";
    EXPECT_EQ(0, style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_NE(0, style & WS_SYSMENU);
    EXPECT_EQ(L"Kelvaro 2.3", windowText(main()));
    EXPECT_NE(0, SendMessageW(main(), WM_GETICON, ICON_BIG, 0));
}

TEST_F(Win32Platform, MenuShowsTextsWithShortcutLabels) {
    HMENU bar = GetMenu(main());
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(2, GetMenuItemCount(bar));
    const std::vector<MenuSpec> specs = menuSpecs();
    for (int m = 0; m < 2; ++m) {
        HMENU menu = GetSubMenu(bar, m);
        const std::vector<MenuItemSpec>& items = specs[static_cast<std::size_t>(m)].items;
        ASSERT_EQ(static_cast<int>(items.size()), GetMenuItemCount(menu));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            const MenuItemSpec& item = items[static_cast<std::size_t>(i)];
            wchar_t text[128] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
            // The whole menu string is compared. An item that has no string leaves `text` empty
            // and so matches only an empty spec text.
            EXPECT_EQ(win32::toWide(item.text), std::wstring(text)) << "item " << i;
        }
    }
}

TEST_F(Win32Platform, ToolbarIsFortyPixelsHighWithIconsAndTooltips) {
    HWND toolbar = win32::gui().toolbar;
    RECT area;
    GetWindowRect(toolbar, &area);
    EXPECT_EQ(40, area.bottom - area.top);
    const std::vector<ToolbarButtonSpec> specs = toolbarSpecs();
    // Separators count as toolbar buttons here, but they have no picture: the image list below
    // holds one image for each of the eight real buttons.
    ASSERT_EQ(static_cast<LRESULT>(specs.size()), SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(images, &width, &height);
    EXPECT_EQ(32, width);
    EXPECT_EQ(32, height);
    EXPECT_EQ(8, ImageList_GetImageCount(images));
    HWND tips = reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(nullptr, tips);
    EXPECT_NE(0, GetWindowLongPtrW(tips, GWL_STYLE) & TTS_ALWAYSTIP)
        << "tips show also while another window is active";
    for (std::size_t i = 0; i < specs.size(); ++i) {
        TBBUTTON button{};
        SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
        if (specs[i].separator) {
            EXPECT_NE(0, button.fsStyle & BTNS_SEP) << "button " << i;
            continue;
        }
        EXPECT_EQ(win32::kCommandIdBase + specs[i].command, button.idCommand);
        // What the toolbar's tooltip asks for when the pointer rests on the button.
        wchar_t tip[64] = {};
        // The query goes to the main window because a toolbar notifies its parent. The item is
        // named by its command id, not its index, and the answer is written into `tip`, which
        // stays empty if nobody answers.
        NMTBGETINFOTIPW query{};
        query.hdr.hwndFrom = toolbar;
        query.hdr.idFrom = win32::kToolbarId;
        query.hdr.code = TBN_GETINFOTIPW;
        query.pszText = tip;
        query.cchTextMax = 64;
        query.iItem = button.idCommand;
        SendMessageW(main(), WM_NOTIFY, win32::kToolbarId, reinterpret_cast<LPARAM>(&query));
        EXPECT_EQ(win32::toWide(specs[i].tooltip), std::wstring(tip));
    }
}

TEST_F(Win32Platform, StatusBarFieldsEndAtTheirSummedWidthsWithTheComboInside) {
    HWND bar = win32::gui().statusBar;
    int edges[4] = {};
    ASSERT_EQ(2, SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)));
    // The parts are reported by their right edges, not their widths: the first field is 170 wide
    // and the second 120, which gives 170 + 120 = 290.
    EXPECT_EQ(170, edges[0]);
    EXPECT_EQ(290, edges[1]);
    wchar_t label[64] = {};
    SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(label));
    EXPECT_EQ(L"Anzahl alte Frames:", std::wstring(label));
    RECT barArea;
    GetWindowRect(bar, &barArea);
    EXPECT_GE(barArea.bottom - barArea.top, 18);
    RECT combo;
    GetWindowRect(gadget(kOnionCombo), &combo);
    EXPECT_EQ(bar, GetParent(gadget(kOnionCombo)));
    // Both rectangles are in screen coordinates, so the bar's corner is subtracted. The combo
    // spans 115 to 165, inside the first field that ends at 170.
    EXPECT_EQ(115, combo.left - barArea.left);
    EXPECT_EQ(2, combo.top - barArea.top);
    EXPECT_EQ(50, combo.right - combo.left);
    // The toolbar's 40 pixels and the canvas's 400 put the canvas's lower edge at 440 in the
    // client area.
    POINT canvasBottom{0, 440};
    ClientToScreen(main(), &canvasBottom);
    EXPECT_GE(barArea.top, canvasBottom.y) << "the bar stays below the canvas";
    EXPECT_EQ("5", platform::gadgetText(kOnionCombo));
}

TEST_F(Win32Platform, PressedCanvasHoldsThePointerUntilTheRelease) {
    HWND canvas = gadget(kEditorCanvas);
    PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(5, 5));
    drainEvents();
    EXPECT_EQ(canvas, GetCapture());
    // Released far outside the canvas: the canvas still hears it, in its own coordinates.
    PostMessageW(canvas, WM_LBUTTONUP, 0, pointAt(600, static_cast<WORD>(-20)));
    // The events of the press were drained above, so the release must be the only one left. Its y
    // arrives as -20 again, not as 65516; x is not part of the comparison.
    expectEvents({gadgetEvent(kEditorCanvas, GadgetEventKind::LeftButtonUp, -20)}, drainEvents());
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(Win32Platform, PreviewWindowIsOwnedCentredAndItsSliderHasNoTicks) {
    const PreviewWindowSpec spec = previewWindowSpec();
    ASSERT_TRUE(platform::openPreviewWindow(spec));
    HWND preview = win32::gui().previewWindow;
    EXPECT_EQ(main(), GetWindow(preview, GW_OWNER));
    RECT client;
    GetClientRect(preview, &client);
    EXPECT_EQ(spec.clientWidth, client.right);
    EXPECT_EQ(spec.clientHeight, client.bottom);
    RECT outer;
    RECT owner;
    GetWindowRect(preview, &outer);
    GetWindowRect(main(), &owner);
    // One pixel of tolerance covers the halving of odd sizes: a 301-pixel window centred over an
    // owner from 0 to 700 may run from 199 to 500, whose middle is 349 where the owner's is 350.
    EXPECT_NEAR((owner.left + owner.right) / 2, (outer.left + outer.right) / 2, 1);
    EXPECT_EQ(0, GetWindowLongPtrW(gadget(kPreviewSlider), GWL_STYLE) & TBS_AUTOTICKS);
    EXPECT_NE(0, GetWindowLongPtrW(gadget(kPreviewSlider), GWL_STYLE) & TBS_NOTICKS);
    EXPECT_EQ("20", platform::gadgetText(kFpsField));
    EXPECT_FALSE(platform::isToggleDown(kPlayButton));
}

struct BoxKey {
    const char* name;
    UINT message;
    WPARAM key;
    Answer answer;
};

// The answers to the plain keys are the contract's; Alt with the underlined letter is the
// system's way to a button.
TEST_F(Win32Platform, QuestionBoxHasGermanButtonsAndAnswersAltWithTheUnderlinedLetter) {
    const BoxKey cases[] = {
        {"Alt+N", WM_SYSCHAR, L'n', Answer::No},
        {"Alt+J", WM_SYSCHAR, L'j', Answer::Yes},
    };
    for (const BoxKey& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring yes;
        std::wstring no;
        std::wstring cancel;
        bool mainDisabled = false;
        // askYesNoCancel blocks until the box is answered, so the captions and the main window's
        // state are gathered from inside it and checked after it returns.
        const WhileModal press([&] {
            HWND box = GetActiveWindow();
            yes = windowText(GetDlgItem(box, IDYES));
            no = windowText(GetDlgItem(box, IDNO));
            cancel = windowText(GetDlgItem(box, IDCANCEL));
            mainDisabled = !IsWindowEnabled(main());
            // Bit 29 of the parameter says that Alt is held down. The key is posted, not sent, so
            // the action has returned before the box handles it.
            PostMessageW(GetFocus(), c.message, c.key, c.message == WM_SYSCHAR ? 1 << 29 : 0);
        });
        EXPECT_EQ(c.answer, platform::askYesNoCancel("Kelvaro", "Speichern?"));
        // The ampersand marks the underlined letter, which is what ties Alt+J to this button and
        // Alt+N to the next.
        EXPECT_EQ(L"&Ja", yes);
        EXPECT_EQ(L"&Nein", no);
        EXPECT_EQ(L"Abbrechen", cancel);
        EXPECT_TRUE(mainDisabled);
        EXPECT_TRUE(IsWindowEnabled(main())) << "enabled again afterwards";
    }
}

// Its text and answers are the contract's; the box itself offers no close box to end it by.
TEST_F(Win32Platform, InputBoxHasNoCloseBox) {
    struct Case {
        const char* name;
        std::wstring typed;
        WPARAM finalKey;
        std::string result;
    };
    const Case cases[] = {
        {"confirmed unchanged", L"", VK_RETURN, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true so that the check below fails if the action never ran.
        bool hasCloseBox = true;
        const WhileModal type([&] {
            HWND box = GetActiveWindow();
            hasCloseBox = (GetWindowLongPtrW(box, GWL_STYLE) & WS_SYSMENU) != 0;
            HWND field = GetFocus();
            for (wchar_t ch : c.typed) {
                PostMessageW(field, WM_CHAR, ch, 0);
            }
            // Posted messages keep their order, so the field gets the typed characters before the
            // closing key. With nothing typed, Return confirms the preset "5".
            PostMessageW(field, WM_KEYDOWN, c.finalKey, 0);
        });
        EXPECT_EQ(c.result, platform::inputBox("Bilderserie erstellen", "Anzahl Bilder", "5"));
        EXPECT_FALSE(hasCloseBox);
    }
}

TEST_F(Win32Platform, ProgressBoxReportsItsCancelButton) {
    // Unlike the boxes above, this call returns while its box is open, so the test can go on
    // directly without WhileModal.
    platform::beginProgress("Bilder exportieren", "Bilder werden geschrieben …", 10);
    EXPECT_FALSE(IsWindowEnabled(main()));
    EXPECT_TRUE(platform::progressStep(3));
    HWND box = GetActiveWindow();
    HWND cancel = GetDlgItem(box, IDCANCEL);
    ASSERT_NE(nullptr, cancel);
    EXPECT_EQ(L"Abbrechen", windowText(cancel));
    // Sending makes the click complete before the next line. progressStep answers true while the
    // work should go on and false once the user has cancelled.
    SendMessageW(cancel, BM_CLICK, 0, 0);
    EXPECT_FALSE(platform::progressStep(4));
    platform::endProgress();
    EXPECT_TRUE(IsWindowEnabled(main()));
}

TEST_F(Win32Platform, TextIsDrawnTransparentlyOnAnyThread) {
    const Point size = platform::measureText("12");
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
    const Colour background = rgb(10, 200, 30);
    Image image(60, 40, background);
    std::thread drawer([&] { platform::drawText(image, 5, 5, "12", rgb(255, 0, 0)); });
    // The image is read below without a lock, so the drawing thread must have finished first.
    drawer.join();
    int inked = 0;
    int changedOutside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* pixel = image.row(y) + x * Image::kBytesPerPixel;
            // Pixels are stored blue, green, red, so rgb(10, 200, 30) reads as 30, 200, 10. Any
            // other value counts as ink, including the blended edges of smoothed letters.
            const bool isBackground = pixel[0] == 30 && pixel[1] == 200 && pixel[2] == 10;
            const bool inBox = x >= 5 && y >= 5 && x < 5 + size.x && y < 5 + size.y;
            if (!isBackground) {
                (inBox ? inked : changedOutside) += 1;
            }
        }
    }
    EXPECT_GT(inked, 0);
    // Ink outside the box would mean that measureText reports less room than drawText uses.
    EXPECT_EQ(0, changedOutside);
    const COLORREF hot = GetSysColor(COLOR_HOTLIGHT);
    // A COLORREF keeps red in its lowest byte, so the channels are taken apart and put together
    // again by rgb.
    EXPECT_EQ(rgb(GetRValue(hot), GetGValue(hot), GetBValue(hot)), platform::hotlightColour());
}

TEST(FileDrop, NamesAreReadFromTheDropList) {
    const std::vector<std::wstring> names = {L"C:\\Projekte\\Gr\u00F6\u00DFe.kvr", L"D:\\b.txt"};
    HGLOBAL drop = dropList(names);
    EXPECT_EQ(names, win32::filesOfDrop(drop));
    // The memory stays the test's own: filesOfDrop only reads it and must not free it.
    GlobalFree(drop);
    EXPECT_TRUE(win32::filesOfDrop(nullptr).empty());
}

}  // namespace
}  // namespace kelvaro
