#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform {

namespace {

using win32::toUtf8;
using win32::toWide;

// Message box buttons follow the system's language; the program speaks German everywhere, so
// the box's buttons are relabelled as it opens.
struct ButtonLabels {
    // Set only from the moment messageBox installs the hook until the box is first activated. Null
    // means there is nothing left to unhook.
    HHOOK hook = nullptr;
};

ButtonLabels& labels() {
    static ButtonLabels instance;
    return instance;
}

// Runs on the GUI thread while MessageBoxW is opening its box. At HCBT_ACTIVATE the buttons
// already exist, so their texts can be replaced before the user sees them. All four ids are tried
// whatever the box type; SetDlgItemTextW simply fails for a button the box does not have.
LRESULT CALLBACK relabelButtons(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        SetDlgItemTextW(box, IDYES, L"&Ja");
        SetDlgItemTextW(box, IDNO, L"&Nein");
        SetDlgItemTextW(box, IDCANCEL, L"Abbrechen");
        SetDlgItemTextW(box, IDOK, L"OK");
        // Only the box's own activation: later ones belong to other windows.
        HHOOK hook = labels().hook;
        // Cleared before the hook is removed, so that messageBox finds null afterwards and does
        // not unhook the same handle a second time.
        labels().hook = nullptr;
        const LRESULT result = CallNextHookEx(hook, code, wParam, lParam);
        UnhookWindowsHookEx(hook);
        return result;
    }
    return CallNextHookEx(labels().hook, code, wParam, lParam);
}

// Returns the id of the pressed button. Without an initialised GUI it answers IDCANCEL, which
// askYesNoCancel turns into Cancel, so a question nobody saw is not taken as a yes.
int messageBox(std::string_view caption, std::string_view text, UINT type) {
    if (!win32::gui().initialised) {
        return IDCANCEL;
    }
    const win32::ModalScope scope;
    // The hook is bound to this thread only, so windows of other threads and programs keep their
    // texts.
    labels().hook = SetWindowsHookExW(WH_CBT, relabelButtons, nullptr, GetCurrentThreadId());
    const int answer =
        MessageBoxW(scope.owner(), toWide(text).c_str(), toWide(caption).c_str(), type);
    // Still set only when no activation came through, for instance because the box could not be
    // created. A hook left behind would relabel the next window that is activated.
    if (labels().hook != nullptr) {
        UnhookWindowsHookEx(labels().hook);
        labels().hook = nullptr;
    }
    return answer;
}

// An in-memory dialog template: the header, then each control, every piece DWORD-aligned.
class DialogTemplate {
public:
    // Writes the fixed header and the variable fields that must follow it in this order: menu,
    // class, title, and, because of DS_SETFONT, the point size and the font name. The header takes
    // 18 bytes, or 9 words; with the title "Ab" the fields add 18 more, and the next control is
    // moved from word 27 to 28.
    DialogTemplate(std::wstring_view title, DWORD style, short width, short height) {
        align();
        const std::size_t at = words_.size();
        words_.resize(at + sizeof(DLGTEMPLATE) / sizeof(WORD));
        DLGTEMPLATE header{};
        header.style = style | DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
        header.cx = width;
        header.cy = height;
        std::memcpy(words_.data() + at, &header, sizeof header);
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the standard dialog class
        text(title);
        words_.push_back(8);  // points
        text(L"MS Shell Dlg");
    }

    // Appends one control. Positions and sizes are in dialog units, not pixels, and the text is
    // copied, so a temporary string may be passed. The order of the calls is also the tab order.
    void control(WORD atom, std::wstring_view title, DWORD style, short x, short y, short width,
                 short height, WORD id, DWORD exStyle = 0) {
        align();
        const std::size_t at = words_.size();
        words_.resize(at + sizeof(DLGITEMTEMPLATE) / sizeof(WORD));
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.dwExtendedStyle = exStyle;
        item.x = x;
        item.y = y;
        item.cx = width;
        item.cy = height;
        item.id = id;
        std::memcpy(words_.data() + at, &item, sizeof item);
        // 0xFFFF announces that the next word is a predefined class atom rather than the first
        // letter of a class name.
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        text(title);
        words_.push_back(0);  // no creation data
        ++count_;
        // The header is copied out, given the new control count and copied back after each
        // control, so the template is complete at any point. It is found through words_.data()
        // every time because the vector may have moved while growing.
        DLGTEMPLATE header;
        std::memcpy(&header, words_.data(), sizeof header);
        header.cdit = count_;
        std::memcpy(words_.data(), &header, sizeof header);
    }

    // The pointer is into the vector, so it is good only until the next control() call and while
    // this object lives.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

    // The class atoms that dialog templates reserve for the standard controls.
    static constexpr WORD kButton = 0x0080;
    static constexpr WORD kEdit = 0x0081;
    static constexpr WORD kStatic = 0x0082;

private:
    // The vector counts in 16-bit words, so an even size means a DWORD boundary; one padding word
    // is enough to get there.
    void align() {
        if (words_.size() % 2 != 0) {
            words_.push_back(0);
        }
    }
    // Strings in a template are UTF-16 and end in a null; an empty value leaves just that null,
    // which reads as no text.
    void text(std::wstring_view value) {
        words_.insert(words_.end(), value.begin(), value.end());
        words_.push_back(0);
    }

    std::vector<WORD> words_;
    WORD count_ = 0;
};

constexpr int kFieldId = 100;
constexpr int kProgressBarId = 101;

// Lives on inputBox's stack for the length of the modal call: preset goes in, and result is filled
// only when the dialog ends with OK.
struct InputState {
    std::wstring preset;
    std::wstring result;
};

// Dialog procedure of inputBox. The InputState pointer arrives once, with WM_INITDIALOG, and is
// kept in the window's DWLP_USER slot for the later commands.
INT_PTR CALLBACK inputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* state = reinterpret_cast<const InputState*>(lParam);
            HWND field = GetDlgItem(dialog, kFieldId);
            SetWindowTextW(field, state->preset.c_str());
            // The caret after the preset, nothing selected: typing appends.
            SetFocus(field);
            const auto end = static_cast<WPARAM>(state->preset.size());
            SendMessageW(field, EM_SETSEL, end, static_cast<LPARAM>(end));
            // FALSE tells the dialog manager that the focus has been set here; TRUE would make it
            // choose the focus itself and undo the caret position.
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* state = reinterpret_cast<InputState*>(GetWindowLongPtrW(dialog, DWLP_USER));
                HWND field = GetDlgItem(dialog, kFieldId);
                const int length = GetWindowTextLengthW(field);
                // One character more than the text, because GetWindowTextW also writes the closing
                // null. The string is then cut to what was really copied, so the null does not
                // become part of the result.
                state->result.assign(static_cast<std::size_t>(length) + 1, L'\0');
                const int copied = GetWindowTextW(field, state->result.data(), length + 1);
                state->result.resize(static_cast<std::size_t>(std::max(copied, 0)));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Escape arrives as IDCANCEL even though the template has no such button.
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

enum class FileDialogPurpose { Save, Open };

std::string runFileDialog(std::string_view title, const FileFilter& filter,
                          FileDialogPurpose purpose) {
    if (!win32::gui().initialised) {
        return {};
    }
    std::wstring filters;
    if (!filter.label.empty()) {
        filters = toWide(filter.label) + L" (" + toWide(filter.pattern) + L")";
        filters.push_back(L'\0');
        filters += toWide(filter.pattern);
    } else {
        filters = L"Alle Dateien (*.*)";
        filters.push_back(L'\0');
        filters += L"*.*";
    }
    filters.push_back(L'\0');
    // Room for long paths.
    std::vector<wchar_t> path(32768, L'\0');
    std::vector<wchar_t> folder(32768, L'\0');
    GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    const std::wstring caption = toWide(title);

    const win32::ModalScope scope;
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = scope.owner();
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.data();
    dialog.lpstrTitle = caption.c_str();
    // The dialog starts in the working directory but never changes it; an existing file is
    // taken without a question and no extension is added.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                   OFN_DONTADDTORECENT | OFN_ENABLESIZING;
    const BOOL chosen =
        purpose == FileDialogPurpose::Save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) {
        return {};
    }
    return toUtf8(path.data());
}

// State of the one progress box. A null dialog means that none is open, and the public functions
// take that as their test.
struct Progress {
    HWND dialog = nullptr;
    std::int64_t maximum = 0;
    bool cancelled = false;
    ULONGLONG lastPump = 0;  // GetTickCount64 at the last time the box was served
    std::optional<win32::ModalScope> scope;
};

// Moving the bar and serving the box's messages cost round trips to the window system; a step
// (one Frame loaded) often costs far less. The box is served at most this often: smooth to the
// eye, and "Abbrechen" still answered at once.
constexpr ULONGLONG kServeEveryMs = 20;

Progress& progress() {
    static Progress instance;
    return instance;
}

// Pressing the button or Escape only sets the flag. The box stays up until the working code sees
// false from progressStep and calls endProgress.
INT_PTR CALLBACK progressProc(HWND /*dialog*/, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        progress().cancelled = true;
        return TRUE;
    }
    return FALSE;
}

// The loop does not run while the box is up: what the box and the painting need is delivered
// here.
void pumpProgress() {
    // The strip behind the box follows the work as far as the box is served.
    win32::drawStaleScrollBars();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            continue;
        }
        if (progress().dialog != nullptr && IsDialogMessageW(progress().dialog, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

Answer askYesNoCancel(std::string_view caption, std::string_view text) {
    // The underlined letters answer the box (J, N, with or without Alt); Escape and the close
    // box cancel; Enter says yes.
    switch (messageBox(caption, text, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1)) {
        case IDYES:
            return Answer::Yes;
        case IDNO:
            return Answer::No;
        // Also covers MessageBoxW returning 0 on failure.
        default:
            return Answer::Cancel;
    }
}

void showInfo(std::string_view caption, std::string_view text) {
    messageBox(caption, text, MB_OK | MB_ICONINFORMATION);
}

void showError(std::string_view caption, std::string_view text) {
    messageBox(caption, text, MB_OK | MB_ICONERROR);
}

// Returns the typed text. An empty string stands for cancelling as well as for confirming an empty
// field; callers cannot tell these apart.
std::string inputBox(std::string_view title, std::string_view prompt, std::string_view preset) {
    if (!win32::gui().initialised) {
        return {};
    }
    // Without a close box the only ways out are OK, Enter and Escape; DS_CENTER puts it in the
    // middle of the screen.
    DialogTemplate layout(toWide(title), DS_CENTER, 160, 62);
    // All positions are dialog units with a margin of 7: the width of 160 leaves 146 for text and
    // field, and the button ends at 103 + 50 = 153. The id 0xFFFF marks a label that is never
    // looked up.
    layout.control(DialogTemplate::kStatic, toWide(prompt), SS_LEFT, 7, 7, 146, 10, 0xFFFF);
    layout.control(DialogTemplate::kEdit, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 20, 146,
                   12, kFieldId);
    layout.control(DialogTemplate::kButton, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 103, 40, 50, 14,
                   IDOK);
    InputState state;
    state.preset = toWide(preset);
    const win32::ModalScope scope;
    const INT_PTR answer =
        DialogBoxIndirectParamW(win32::gui().instance, layout.get(), scope.owner(), inputProc,
                                reinterpret_cast<LPARAM>(&state));
    if (answer != IDOK) {
        return {};
    }
    return toUtf8(state.result);
}

std::string saveFileDialog(std::string_view title, const FileFilter& filter) {
    return runFileDialog(title, filter, FileDialogPurpose::Save);
}

std::string openFileDialog(std::string_view title, const FileFilter& filter) {
    return runFileDialog(title, filter, FileDialogPurpose::Open);
}

// Opens the box and returns at once, leaving the caller to do the work. If the box cannot be made,
// the state stays closed and progressStep keeps answering true, so the work runs on without a
// display.
void beginProgress(std::string_view title, std::string_view text, std::int64_t maximum) {
    if (!win32::gui().initialised) {
        return;
    }
    // Only one box can exist; one still open is closed first, so that its window and scope are not
    // lost.
    endProgress();
    Progress& state = progress();
    state.maximum = std::max<std::int64_t>(maximum, 0);
    state.cancelled = false;
    state.scope.emplace();
    DialogTemplate layout(toWide(title), DS_CENTER, 200, 66);
    layout.control(DialogTemplate::kStatic, toWide(text), SS_LEFT, 7, 7, 186, 18, 0xFFFF);
    layout.control(DialogTemplate::kButton, L"Abbrechen", WS_TABSTOP | BS_DEFPUSHBUTTON, 143, 45,
                   50, 14, IDCANCEL);
    state.dialog = CreateDialogIndirectParamW(win32::gui().instance, layout.get(),
                                              state.scope->owner(), progressProc, 0);
    if (state.dialog == nullptr) {
        state.scope.reset();
        return;
    }
    // The bar is made here rather than in the template: its class comes from comctl32.
    RECT bar{7, 28, 193, 38};
    // Turns dialog units into pixels, which CreateWindowExW expects. The bar spans 7 to 193, the
    // same edges as the label above it.
    MapDialogRect(state.dialog, &bar);
    HWND progressBar =
        CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, bar.left, bar.top,
                        bar.right - bar.left, bar.bottom - bar.top, state.dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBarId)),
                        win32::gui().instance, nullptr);
    // Counts are 64-bit but the bar's messages take 32-bit values, so range and position both go
    // through progressUnits with the same maximum and stay on one scale.
    SendMessageW(progressBar, PBM_SETRANGE32, 0, progressUnits(state.maximum, state.maximum));
    SendMessageW(progressBar, PBM_SETPOS, 0, 0);
    ShowWindow(state.dialog, SW_SHOW);
    UpdateWindow(state.dialog);
    // Served once straight away so that the box is painted before the first long step.
    pumpProgress();
    state.lastPump = GetTickCount64();
}

// Returns false once the user has cancelled, true otherwise, also when no box is open. Must run on
// the thread that owns the box, because it delivers that thread's messages.
bool progressStep(std::int64_t done) {
    Progress& state = progress();
    if (state.dialog == nullptr) {
        return true;
    }
    const ULONGLONG now = GetTickCount64();
    // With lastPump at 1000, a call at 1015 only reports the flag and one at 1020 serves the box.
    // A step that reaches the maximum is served regardless, so the bar ends up full.
    if (now - state.lastPump < kServeEveryMs && done < state.maximum) {
        return !state.cancelled;
    }
    state.lastPump = now;
    SendDlgItemMessageW(state.dialog, kProgressBarId, PBM_SETPOS,
                        static_cast<WPARAM>(progressUnits(done, state.maximum)), 0);
    pumpProgress();
    return !state.cancelled;
}

// May be called with no box open. The window goes before the scope, so the modal state lasts as
// long as the box is there.
void endProgress() {
    Progress& state = progress();
    if (state.dialog != nullptr) {
        DestroyWindow(state.dialog);
        state.dialog = nullptr;
    }
    state.scope.reset();
}

}  // namespace kelvaro::platform
