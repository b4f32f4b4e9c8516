#include "cli/png_writer.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <new>
#include <string_view>

namespace kelvaro::cli {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kFilterUp = 2;
// zlib's own defaults for the window and its memory, as compress2 takes them.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Length, type, data, then the CRC of type and data.
void putChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data,
              std::size_t size) {
    putU32(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + size));
    putU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

void encodePng(const Image& picture, std::vector<std::uint8_t>& out) {
    const auto width = static_cast<std::size_t>(picture.width());
    const auto height = static_cast<std::size_t>(picture.height());
    const std::size_t rowBytes = 1 + width * 3;

    // Scanlines as PNG wants them: a filter byte, then red, green, blue, each row as its
    // difference to the row above (the first to a row of zeros, so as it is). A picture of a
    // few flat colours becomes long runs of zeros, which run-length matching packs about as
    // tightly as zlib's full search, in a third of its time.
    const std::vector<std::uint8_t> zeros(width * 3, 0);
    std::vector<std::uint8_t> raw(rowBytes * height);
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* to = raw.data() + y * rowBytes;
        *to++ = kFilterUp;
        const std::uint8_t* from = picture.row(static_cast<int>(y));
        const std::uint8_t* above = y > 0 ? picture.row(static_cast<int>(y - 1)) : zeros.data();
        for (std::size_t x = 0; x < width; ++x, from += 3, above += 3, to += 3) {
            to[0] = static_cast<std::uint8_t>(from[2] - above[2]);
            to[1] = static_cast<std::uint8_t>(from[1] - above[1]);
            to[2] = static_cast<std::uint8_t>(from[0] - above[0]);
        }
    }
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
    header[8] = kBitDepth;
    header[9] = kColourTypeRgb;
    header[10] = 0;  // compression: deflate
    header[11] = 0;  // filtering: adaptive, per row
    header[12] = 0;  // interlace: none

    out.clear();
    out.reserve(kSignature.size() + 3 * 12 + header.size() + packedSize);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    putChunk(out, "IHDR", header.data(), header.size());
    putChunk(out, "IDAT", packed.data(), packedSize);
    putChunk(out, "IEND", nullptr, 0);
}

}  // namespace kelvaro::cli
