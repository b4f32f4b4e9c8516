// The icons the Win32 program carries as resources, looked up as the toolbar and the title bar
// look them up.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/ui_layout.h"
#include "platform/win32/resource_ids.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro {
namespace {

namespace win32 = platform::win32;

// A name the layout gives a button but the resources lack would leave the button blank.
TEST(Win32Icons, EveryToolbarButtonsIconIsCarriedAndNoOtherName) {
    int buttons = 0;
    for (const ToolbarButtonSpec& button : toolbarSpecs()) {
        if (button.separator)
            continue;
        ++buttons;
        HBITMAP bitmap = win32::iconBitmap(button.icon, 32);
        EXPECT_NE(bitmap, nullptr) << button.icon;
        DeleteObject(bitmap);
    }
    EXPECT_EQ(buttons, 8);
    // The application icon is carried, but it is no button's.
    for (const char* name : {"", "missing", "new.ico", "app"}) {
        EXPECT_EQ(win32::iconBitmap(name, 32), nullptr) << name;
    }
}

BOOL CALLBACK keepFirstGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
    *reinterpret_cast<ULONG_PTR*>(first) = reinterpret_cast<ULONG_PTR>(name);
    return FALSE;
}

// Explorer shows a program's first icon group as its icon.
TEST(Win32Icons, ApplicationIconIsTheFirstIconGroup) {
    HMODULE program = GetModuleHandleW(nullptr);
    ULONG_PTR first = 0;
    EnumResourceNamesW(program, RT_GROUP_ICON, keepFirstGroup, reinterpret_cast<LONG_PTR>(&first));
    ASSERT_TRUE(IS_INTRESOURCE(first));
    EXPECT_EQ(first, ULONG_PTR{KELVARO_APP_ICON});
    HICON icon = static_cast<HICON>(
        LoadImageW(program, MAKEINTRESOURCEW(KELVARO_APP_ICON), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    DestroyIcon(icon);
}

}  // namespace
}  // namespace kelvaro
