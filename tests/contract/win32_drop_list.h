#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kelvaro {

// The list a drag from the file manager carries: a header, then null-ended names and a null.
inline HGLOBAL dropList(const std::vector<std::wstring>& names) {
    std::wstring packed;
    for (const std::wstring& name : names) {
        packed += name;
        packed.push_back(L'\0');
    }
    packed.push_back(L'\0');
    const SIZE_T size = sizeof(DROPFILES) + packed.size() * sizeof(wchar_t);
    HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(drop));
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, packed.data(), packed.size() * sizeof(wchar_t));
    GlobalUnlock(drop);
    return drop;
}

}  // namespace kelvaro
