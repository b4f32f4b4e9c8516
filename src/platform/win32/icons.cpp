/*
 * Turns icon resources of the program into toolbar bitmaps and into the application's icon. For a
 * toolbar icon, iconBitmap finds the resource number by name, takes the largest image of that
 * group, averages it to the requested size and copies it into a 32-bit DIB section with
 * premultiplied alpha. A step that fails hands back an empty value, which iconBitmap passes on as
 * null. The application icon skips this path and leaves choice and scaling to LoadImageW.
 */
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/win32/resource_ids.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform::win32 {

namespace {

// The layout of an icon group resource: the icon file's directory with resource numbers in place
// of file offsets.
#pragma pack(push, 2)
struct GroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    // Packed to two bytes the entry takes 14 bytes, as in the resource. Default alignment would
    // pad it to 16, and every entry after the first would be read from the wrong place.
    WORD id;
};
struct GroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// The span points into the loaded module: nothing has to be freed, and it stays valid as long as
// the module is loaded. A missing resource gives an empty span, which callers catch with their
// size checks.
std::span<const std::uint8_t> resourceBytes(const wchar_t* name, const wchar_t* type) {
    HMODULE module = gui().instance != nullptr ? gui().instance : GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, found)};
}

struct IconImage {
    int size = 0;
    std::vector<std::uint8_t> bgra;  // top-down, straight alpha
};

// The largest image of an icon group, when it is stored as an uncompressed 32-bit DIB (the only
// form the program's icons come in).
IconImage largestImage(int resourceId) {
    const auto group = resourceBytes(MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(14));
    if (group.size() < sizeof(GroupHeader)) {
        return {};
    }
    GroupHeader header;
    std::memcpy(&header, group.data(), sizeof header);
    // Proves that all counted entries are present, so the loop below needs no bounds test: 3
    // entries need 6 + 3 * 14 = 48 bytes.
    if (group.size() < sizeof header + header.count * sizeof(GroupEntry)) {
        return {};
    }
    int bestSize = 0;
    WORD bestId = 0;
    for (int i = 0; i < header.count; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof(GroupEntry), sizeof entry);
        // A byte cannot hold 256, so the format writes that width as 0.
        const int size = entry.width == 0 ? 256 : entry.width;
        if (size > bestSize) {
            bestSize = size;
            bestId = entry.id;
        }
    }
    const auto image = resourceBytes(MAKEINTRESOURCEW(bestId), MAKEINTRESOURCEW(3));
    BITMAPINFOHEADER info;
    if (image.size() < sizeof info) {
        return {};
    }
    std::memcpy(&info, image.data(), sizeof info);
    const int size = info.biWidth;
    const std::size_t pixelBytes = static_cast<std::size_t>(size) * size * 4;
    // An icon's DIB header counts the colour rows and the mask rows together, so a 32-pixel image
    // states a height of 64. Only the colour rows are read, 32 * 32 * 4 = 4096 bytes after the
    // header.
    if (info.biBitCount != 32 || info.biCompression != BI_RGB || size <= 0 ||
        info.biHeight != 2 * size || image.size() < info.biSize + pixelBytes) {
        return {};
    }
    IconImage result;
    result.size = size;
    result.bgra.resize(pixelBytes);
    const std::uint8_t* rows = image.data() + info.biSize;
    const std::size_t stride = static_cast<std::size_t>(size) * 4;
    // The rows are stored bottom-up, so they are turned over here: with 32 rows, target row 0
    // comes from stored row 31.
    for (int y = 0; y < size; ++y) {
        std::memcpy(result.bgra.data() + static_cast<std::size_t>(y) * stride,
                    rows + static_cast<std::size_t>(size - 1 - y) * stride, stride);
    }
    return result;
}

// Area averaging over premultiplied pixels, so that transparent pixels lend no colour to the
// edges; each target pixel averages the source pixels whose centres fall into it.
std::vector<std::uint8_t> scaledPremultiplied(const IconImage& image, int size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        const int y0 = y * image.size / size;
        // Target row y averages source rows y0 up to but not including y1. From 32 to 24, row 1
        // covers source row 1 and row 2 covers rows 2 and 3. When enlarging, both divisions can
        // give the same row, and max keeps one row so that count is never zero: from 16 to 32, row
        // 0 gets 0 to 1.
        const int y1 = std::max(y0 + 1, (y + 1) * image.size / size);
        for (int x = 0; x < size; ++x) {
            const int x0 = x * image.size / size;
            const int x1 = std::max(x0 + 1, (x + 1) * image.size / size);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* p =
                        image.bgra.data() + (static_cast<std::size_t>(sy) * image.size + sx) * 4;
                    const unsigned alpha = p[3];
                    sum[0] += p[0] * alpha;
                    sum[1] += p[1] * alpha;
                    sum[2] += p[2] * alpha;
                    sum[3] += alpha;
                }
            }
            const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            std::uint8_t* q = out.data() + (static_cast<std::size_t>(y) * size + x) * 4;
            for (int c = 0; c < 3; ++c) {
                // Dividing by 255 takes the alpha scale out again, and half of count rounds to
                // nearest. One opaque pixel of value 200 among three transparent ones gives 51000
                // / 255 = 200, then (200 + 2) / 4 = 50, with alpha (255 + 2) / 4 = 64.
                q[c] = static_cast<std::uint8_t>((sum[c] / 255 + count / 2) / count);
            }
            q[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
        }
    }
    return out;
}

// Rows of 32-bit pixels need no padding, so one copy fills the section; pixels must hold exactly
// size * size * 4 bytes. The bitmap owns the memory behind bits, and DeleteObject frees both.
HBITMAP premultipliedBitmap(const std::vector<std::uint8_t>& pixels, int size) {
    const BITMAPINFO info = win32::topDownBitmap(size, size, 32);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        std::memcpy(bits, pixels.data(), pixels.size());
    }
    return bitmap;
}

// The toolbar icons by the names the layout gives them. The resources are numbered: Explorer
// shows a program's first icon group, and numbered groups follow named ones, so only numbers
// keep the application icon first.
struct NamedIcon {
    std::string_view name;
    int resource;
};

// The list macro applies this one to each of its entries, so the table follows the list without a
// second copy to maintain.
#define KELVARO_NAMED_ICON(name, resource) {name, resource},
constexpr NamedIcon kToolbarIcons[] = {KELVARO_TOOLBAR_ICONS(KELVARO_NAMED_ICON)};
#undef KELVARO_NAMED_ICON

}  // namespace

HBITMAP iconBitmap(std::string_view name, int size) {
    int resource = 0;
    for (const NamedIcon& icon : kToolbarIcons) {
        if (icon.name == name) {
            resource = icon.resource;
        }
    }
    // Zero marks an unknown name, so no toolbar icon may be given resource number 0.
    if (resource == 0 || size <= 0) {
        return nullptr;
    }
    const IconImage image = largestImage(resource);
    if (image.size == 0) {
        return nullptr;
    }
    return premultipliedBitmap(scaledPremultiplied(image, size), size);
}

// Loaded without LR_SHARED, so each call makes a new icon that the caller has to release with
// DestroyIcon. Null means that loading failed.
HICON applicationIcon(int size) {
    return static_cast<HICON>(LoadImageW(gui().instance, MAKEINTRESOURCEW(KELVARO_APP_ICON),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace kelvaro::platform::win32
