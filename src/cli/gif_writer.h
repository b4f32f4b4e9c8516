#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raster/image.h"

// Lossless animated GIFs of exported pictures. A GIF holds at most 256 colours per image; the
// pictures hold a few, so each palette is built from exactly the colours present.
namespace kelvaro::cli {

constexpr std::size_t kGifMaxColours = 256;

// The colours of a picture as 0xRRGGBB, sorted; none when it holds more than `limit`, which
// counts up to kGifMaxColours.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> exactColours(const Image& picture,
                                                                     std::size_t limit);

// GIF delays, in hundredths of a second, for `count` frames each shown `intervalMs`: each delay
// rounded half to even with the remainder carried to the next, so the delays add up to the
// whole time within half a hundredth.
[[nodiscard]] std::vector<int> gifDelays(int count, std::int64_t intervalMs);

// Bits of the colour table that holds `colours` colours: at least 1, a table of 2^bits entries.
[[nodiscard]] int gifColourBits(std::size_t colours);

// The LZW coder of GIF image data. Its dictionary is a table of every code by every colour, so
// extending a string is one look-up; the table is kept between pictures and only the rows a
// picture used are cleared after it.
class GifLzw {
public:
    // Appends the image data of `count` palette indices (rows one after another) for a palette
    // of 2^colourBits entries: the code size, the codes in sub-blocks of at most 255 bytes and
    // the empty block that ends them.
    void append(const std::uint8_t* indices, std::size_t count, int colourBits,
                std::vector<std::uint8_t>& out);

private:
    static constexpr std::size_t kCodes = 4096;  // the 12-bit code space
    static constexpr unsigned kLastCode = 4095;  // reaching it clears the table
    static constexpr std::size_t kBlock = 255;   // the longest sub-block
    std::vector<std::uint16_t> next_;     // (code << bits) + index: the extended string's code
    std::vector<std::uint16_t> runCode_;  // index * kCodes + length: that run's string's code
    std::array<std::uint16_t, 256> longestRun_{};  // the longest run string of each index
    std::vector<std::uint8_t> packed_;
};

struct GifResult {
    std::vector<std::uint8_t> bytes;
    std::optional<int> tooManyColours;  // the picture (0-based in the sequence) that did not fit
    std::string error;                  // the encoder's failure, German; "" when none
};

// Picture k of the sequence, 0 <= k < count. The reference need only live until the next call.
using PictureAt = std::function<const Image&(int k)>;
// Called after each picture is encoded in order with the number done; coding pictures anew at
// the end is not counted.
using GifProgress = std::function<void(int done)>;

// One animation of `count` same-sized pictures that loops forever. One shared palette when all
// pictures together hold at most 256 colours, else one exact palette per picture. Each picture
// is asked for once, in order, and coded with the colours of all pictures so far; those coded
// before the last new colour came (or before the colours became too many to share) are asked
// for again at the end and coded anew.
[[nodiscard]] GifResult encodeGif(int count, const PictureAt& picture, std::int64_t intervalMs,
                                  const GifProgress& progress = {});

}  // namespace kelvaro::cli
