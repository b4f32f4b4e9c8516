#pragma once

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

// The colours of a picture as 0xRRGGBB, sorted; none when it holds more than `limit`.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> exactColours(const Image& picture,
                                                                     std::size_t limit);

// GIF delays, in hundredths of a second, for `count` frames each shown `intervalMs`: each delay
// rounded half to even with the remainder carried to the next, so the delays add up to the
// whole time within half a hundredth.
[[nodiscard]] std::vector<int> gifDelays(int count, std::int64_t intervalMs);

struct GifResult {
    std::vector<std::uint8_t> bytes;
    std::optional<int> tooManyColours;  // the picture (0-based in the sequence) that did not fit
    std::string error;                  // the encoder's failure, German; "" when none
};

// Picture k of the sequence, 0 <= k < count. The reference need only live until the next call.
using PictureAt = std::function<const Image&(int k)>;
// Called after each picture is encoded with the number done.
using GifProgress = std::function<void(int done)>;

// One animation of `count` same-sized pictures that loops forever. One shared palette when all
// pictures together hold at most 256 colours, else one exact palette per picture. Each picture
// is asked for twice: once for its colours, once to encode it.
[[nodiscard]] GifResult encodeGif(int count, const PictureAt& picture, std::int64_t intervalMs,
                                  const GifProgress& progress = {});

}  // namespace kelvaro::cli
