#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "cli/gif_writer.h"
#include "raster/image.h"

// giflib's own encoder, the yardstick the GIF writer's bytes and speed are held against: the
// same pictures through EGifPutLine, row by row, with the palettes and extensions the writer
// chooses. Every function gives no bytes when giflib fails.
namespace kelvaro::testing {

namespace giflib_detail {

inline int appendTo(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

inline ColorMapObject* colourMap(const std::vector<std::uint32_t>& colours) {
    const auto size = static_cast<int>(std::max<std::size_t>(2, std::bit_ceil(colours.size())));
    std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) {
        entries[i].Red = static_cast<GifByteType>(colours[i] >> 16);
        entries[i].Green = static_cast<GifByteType>((colours[i] >> 8) & 0xFF);
        entries[i].Blue = static_cast<GifByteType>(colours[i] & 0xFF);
    }
    return GifMakeMapObject(size, entries.data());
}

inline std::uint32_t keyOf(const std::uint8_t* pixel) {
    return (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[0];
}

// Opens, runs `write` and closes; the bytes, or none when any step failed.
template <typename Write>
std::vector<std::uint8_t> giflibFile(Write&& write) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendTo, &error);
    if (gif == nullptr)
        return {};
    const bool written = write(gif);
    if (EGifCloseFile(gif, &error) != GIF_OK || !written)
        return {};
    return bytes;
}

}  // namespace giflib_detail

// The image data giflib codes `indices` into, `width` pixels a row, for a palette of
// 2^colourBits entries: from the code size to the empty block that ends the sub-blocks.
inline std::vector<std::uint8_t> giflibImageData(std::vector<std::uint8_t> indices, int width,
                                                 int colourBits) {
    const int height = width == 0 ? 0 : static_cast<int>(indices.size()) / width;
    ColorMapObject* map = giflib_detail::colourMap(
        std::vector<std::uint32_t>(std::size_t{1} << colourBits, 0x808080));
    if (map == nullptr)
        return {};
    const std::vector<std::uint8_t> file = giflib_detail::giflibFile([&](GifFileType* gif) {
        if (EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_OK ||
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK)
            return false;
        for (int y = 0; y < height; ++y) {
            if (EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * width, width) !=
                GIF_OK)
                return false;
        }
        return true;
    });
    // Before the data: the header, the screen, its palette and the image descriptor; after it
    // the trailer.
    const std::size_t start = 6 + 7 + 3 * static_cast<std::size_t>(map->ColorCount) + 10;
    GifFreeMapObject(map);
    if (file.size() < start + 1)
        return {};
    return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(start),
                                     file.end() - 1);
}

// The whole animation as the GIF writer made it with giflib, its colours found apart: a first
// pass for the colours, a
// shared palette when all pictures together hold at most 256, else one per picture, then every
// picture again, mapped to its palette and put a row at a time. None when a picture holds more
// than 256 colours or the sizes differ.
inline std::vector<std::uint8_t> giflibGif(int count, const cli::PictureAt& picture,
                                           std::int64_t intervalMs) {
    std::vector<std::vector<std::uint32_t>> palettes;
    std::vector<std::uint32_t> shared;
    int width = 0;
    int height = 0;
    for (int k = 0; k < count; ++k) {
        const Image& image = picture(k);
        if (k == 0) {
            width = image.width();
            height = image.height();
        }
        std::set<std::uint32_t> found;
        std::uint32_t previous = 0xFFFFFFFF;
        for (int y = 0; y < image.height(); ++y) {
            const std::uint8_t* pixel = image.row(y);
            for (int x = 0; x < image.width(); ++x, pixel += Image::kBytesPerPixel) {
                const std::uint32_t key = giflib_detail::keyOf(pixel);
                if (key != previous)
                    found.insert(previous = key);
            }
        }
        if (found.size() > cli::kGifMaxColours)
            return {};
        const std::vector<std::uint32_t> colours(found.begin(), found.end());
        std::vector<std::uint32_t> merged;
        std::set_union(shared.begin(), shared.end(), colours.begin(), colours.end(),
                       std::back_inserter(merged));
        shared = std::move(merged);
        palettes.push_back(colours);
    }
    const bool sharedFits = shared.size() <= cli::kGifMaxColours;
    const std::vector<int> delays = cli::gifDelays(count, intervalMs);
    return giflib_detail::giflibFile([&](GifFileType* gif) {
        static const char kLoopName[] = "NETSCAPE2.0";
        const GifByteType loopForever[] = {1, 0, 0};
        EGifSetGifVersion(gif, true);
        ColorMapObject* sharedMap = sharedFits ? giflib_detail::colourMap(shared) : nullptr;
        const bool screen = EGifPutScreenDesc(gif, width, height, 8, 0, sharedMap) == GIF_OK &&
                            EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                            EGifPutExtensionBlock(gif, 11, kLoopName) == GIF_OK &&
                            EGifPutExtensionBlock(gif, 3, loopForever) == GIF_OK &&
                            EGifPutExtensionTrailer(gif) == GIF_OK;
        GifFreeMapObject(sharedMap);
        if (!screen)
            return false;
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        for (int k = 0; k < count; ++k) {
            const Image& image = picture(k);
            if (image.width() != width || image.height() != height)
                return false;
            const std::vector<std::uint32_t>& palette =
                sharedFits ? shared : palettes[static_cast<std::size_t>(k)];
            std::map<std::uint32_t, GifPixelType> position;
            for (std::size_t i = 0; i < palette.size(); ++i)
                position[palette[i]] = static_cast<GifPixelType>(i);
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSE_DO_NOT;
            control.UserInputFlag = false;
            control.DelayTime = delays[static_cast<std::size_t>(k)];
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            const auto extensionSize = static_cast<int>(EGifGCBToExtension(&control, extension));
            ColorMapObject* ownMap = sharedFits ? nullptr : giflib_detail::colourMap(palette);
            const bool head =
                EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, extensionSize, extension) == GIF_OK &&
                EGifPutImageDesc(gif, 0, 0, width, height, false, ownMap) == GIF_OK;
            GifFreeMapObject(ownMap);
            if (!head)
                return false;
            // Runs of one colour look it up once, as the writer did.
            std::uint32_t previous = 0xFFFFFFFF;
            GifPixelType previousIndex = 0;
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* pixel = image.row(y);
                for (int x = 0; x < width; ++x, pixel += Image::kBytesPerPixel) {
                    const std::uint32_t key =
                        (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[0];
                    if (key != previous) {
                        previous = key;
                        previousIndex = position[key];
                    }
                    line[static_cast<std::size_t>(x)] = previousIndex;
                }
                if (EGifPutLine(gif, line.data(), width) != GIF_OK)
                    return false;
            }
        }
        return true;
    });
}

}  // namespace kelvaro::testing
