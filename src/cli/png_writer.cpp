#include "cli/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace kelvaro::cli {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kColourTypePalette = 3;
// A drawn frame holds white and a dozen greys at most: four bits a pixel, a sixth of the bytes
// of three colour bytes, so a sixth of the filtering, packing and checksums.
constexpr std::size_t kPaletteColours = 16;
constexpr std::uint8_t kPaletteBitDepth = 4;
constexpr std::uint8_t kFilterUp = 2;
// zlib's own defaults for the window and its memory, as compress2 takes them.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// PNG stores its numbers with the highest byte first.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Length, type, data, then the CRC of type and data.
void putChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data,
              std::size_t size) {
    putU32(out, static_cast<std::uint32_t>(size));
    // An index, not a pointer, because the inserts may move the buffer. The length field counts
    // the data alone, but the CRC also covers the four type bytes.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + size));
    putU32(out, static_cast<std::uint32_t>(crc));
}

// Each row as its difference to the row above (the first to a row of zeros, so as it is),
// behind its filter byte. A picture of a few flat colours becomes long runs of zeros, which
// run-length matching packs about as tightly as zlib's full search, in a third of its time.
void filterRowsUp(std::vector<std::uint8_t>& rows, std::size_t rowBytes, std::size_t height) {
    for (std::size_t y = height; y-- > 1;) {
        std::uint8_t* row = rows.data() + y * (rowBytes + 1) + 1;
        const std::uint8_t* above = row - (rowBytes + 1);
        for (std::size_t x = 0; x < rowBytes; ++x)
            row[x] = static_cast<std::uint8_t>(row[x] - above[x]);
    }
    for (std::size_t y = 0; y < height; ++y)
        rows[y * (rowBytes + 1)] = kFilterUp;
}

// Three bytes a pixel, red first.
std::vector<std::uint8_t> colourRows(const Image& picture) {
    const auto width = static_cast<std::size_t>(picture.width());
    const auto height = static_cast<std::size_t>(picture.height());
    const std::size_t rowBytes = width * 3;
    std::vector<std::uint8_t> rows((rowBytes + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* to = rows.data() + y * (rowBytes + 1) + 1;
        const std::uint8_t* from = picture.row(static_cast<int>(y));
        for (std::size_t x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    filterRowsUp(rows, rowBytes, height);
    return rows;
}

// Four bits a pixel, the first pixel in the high half of its byte: the index of its colour in
// `palette`, which gets each colour as it first appears. False, with `rows` half made, once the
// picture shows more colours than a small palette holds.
bool indexRows(const Image& picture, std::vector<std::uint32_t>& palette,
               std::vector<std::uint8_t>& rows) {
    const auto width = static_cast<std::size_t>(picture.width());
    const auto height = static_cast<std::size_t>(picture.height());
    const std::size_t rowBytes = (width + 1) / 2;
    rows.assign((rowBytes + 1) * height, 0);
    palette.clear();
    std::uint32_t previous = 0xFFFFFFFF;  // no 24-bit colour
    std::uint8_t index = 0;
    // Pixels come in runs of one colour: the search is for the first of each run.
    const auto indexOf = [&](const std::uint8_t* pixel) {
        const std::uint32_t colour =
            (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[0];
        if (colour != previous) {
            previous = colour;
            const auto at = static_cast<std::size_t>(
                std::find(palette.begin(), palette.end(), colour) - palette.begin());
            if (at == palette.size()) {
                if (palette.size() == kPaletteColours)
                    return -1;
                palette.push_back(colour);
            }
            index = static_cast<std::uint8_t>(at);
        }
        return int{index};
    };
    const std::size_t pixelBytes = width * Image::kBytesPerPixel;
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* to = rows.data() + y * (rowBytes + 1) + 1;
        const std::uint8_t* from = picture.row(static_cast<int>(y));
        // Most rows of a drawn frame are the row above again: its indices are copied.
        if (y > 0 && std::memcmp(from, picture.row(static_cast<int>(y - 1)), pixelBytes) == 0) {
            std::memcpy(to, to - (rowBytes + 1), rowBytes);
            continue;
        }
        for (std::size_t x = 0; x < width; x += 2, from += 2 * Image::kBytesPerPixel) {
            const int high = indexOf(from);
            const int low = x + 1 < width ? indexOf(from + Image::kBytesPerPixel) : 0;
            if (high < 0 || low < 0)
                return false;
            to[x / 2] = static_cast<std::uint8_t>((high << 4) | low);
        }
    }
    filterRowsUp(rows, rowBytes, height);
    return true;
}

std::vector<std::uint8_t> paletteBytes(const std::vector<std::uint32_t>& palette) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(palette.size() * 3);
    for (const std::uint32_t colour : palette) {
        bytes.push_back(static_cast<std::uint8_t>(colour >> 16));
        bytes.push_back(static_cast<std::uint8_t>((colour >> 8) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(colour & 0xFF));
    }
    return bytes;
}

}  // namespace

void encodePng(const Image& picture, std::vector<std::uint8_t>& out) {
    const auto width = static_cast<std::size_t>(picture.width());
    const auto height = static_cast<std::size_t>(picture.height());
    // Exact colours either way: a picture of more colours than a small palette keeps its
    // three bytes a pixel.
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> raw;
    const bool indexed = indexRows(picture, palette, raw) && !palette.empty();
    if (!indexed)
        raw = colourRows(picture);
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits, kMemoryLevel,
                     Z_RLE) != Z_OK)
        throw std::bad_alloc();
    std::vector<std::uint8_t> packed(deflateBound(&stream, static_cast<uLong>(raw.size())));
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&stream, Z_FINISH);
    const std::size_t packedSize = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::bad_alloc();  // the bound leaves room for everything; only memory is left

    std::array<std::uint8_t, 13> header{};
    const auto put32 = [&header](std::size_t at, std::size_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>((value >> (24 - 8 * i)) & 0xFF);
    };
    put32(0, width);
    put32(4, height);
    header[8] = indexed ? kPaletteBitDepth : kBitDepth;
    header[9] = indexed ? kColourTypePalette : kColourTypeRgb;
    header[10] = 0;  // compression: deflate
    header[11] = 0;  // filtering: adaptive, per row
    header[12] = 0;  // interlace: none

    out.clear();
    out.reserve(kSignature.size() + 3 * 12 + header.size() + packedSize);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    putChunk(out, "IHDR", header.data(), header.size());
    if (indexed) {
        const std::vector<std::uint8_t> entries = paletteBytes(palette);
        putChunk(out, "PLTE", entries.data(), entries.size());
    }
    putChunk(out, "IDAT", packed.data(), packedSize);
    putChunk(out, "IEND", nullptr, 0);
}

}  // namespace kelvaro::cli
