/*
 * Turns a sequence of pictures into one looping GIF in memory, in two passes. The first collects
 * the exact colours of each picture and settles whether one shared palette is enough; the second
 * asks for every picture again and hands it to giflib row by row. The sorted colour lists of the
 * first pass become the palettes of the second, and a colour's position in its list is its pixel
 * index, so a picture has to come out the same both times. Delays are worked out for the whole
 * sequence beforehand, because each rounding depends on the one before.
 */
#include "cli/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <memory>
#include <new>

namespace kelvaro::cli {

namespace {

constexpr std::uint32_t kNoKey = 0xFFFFFFFF;  // no 24-bit colour has it
constexpr int kColourResolution = 8;
constexpr int kMaxDelay = 0xFFFF;

// Pixels lie in memory as blue, green, red: the bytes 10 20 FF (hex) give the key 0xFF2010.
std::uint32_t keyAt(const std::uint8_t* pixel) {
    return (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[0];
}

// The few colours of a picture, by open addressing: a table four times the largest palette
// never fills, so a probe always ends.
class ColourTable {
public:
    ColourTable() { keys_.fill(kNoKey); }

    // The slot holding `key`, inserted when new.
    std::size_t find(std::uint32_t key) {
        // The product wraps at 32 bits and its top 11 bits choose the slot, 0 to 2047. Key 1
        // starts at slot 1265.
        std::size_t slot = (key * 2654435761u) >> (32 - kBits);
        while (keys_[slot] != key && keys_[slot] != kNoKey)
            slot = (slot + 1) & (kSlots - 1);
        // Lookup and insertion are one call: asking for an absent key adds it, with value 0, and
        // raises the count.
        if (keys_[slot] == kNoKey) {
            keys_[slot] = key;
            ++count_;
        }
        return slot;
    }
    std::size_t count() const { return count_; }
    std::uint32_t key(std::size_t slot) const { return keys_[slot]; }
    std::uint8_t& value(std::size_t slot) { return values_[slot]; }
    static constexpr std::size_t size() { return kSlots; }

private:
    static constexpr int kBits = 11;
    static constexpr std::size_t kSlots = std::size_t{1} << kBits;
    // The one colour beyond the palette is real: exactColours inserts it before it sees that the
    // limit is passed. 4 * 257 is 1028, well under the 2048 slots.
    static_assert(kSlots >= 4 * (kGifMaxColours + 1));
    std::array<std::uint32_t, kSlots> keys_;
    std::array<std::uint8_t, kSlots> values_{};
    std::size_t count_ = 0;
};

// giflib's output callback. UserData is the vector given to EGifOpen, and a return value other
// than `length` counts as a failed write.
int writeToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return 0;  // giflib reports a write failure; no exception may cross its C frames
    }
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// GIF colour tables have a power of two as size, and giflib accepts no other. Five colours give a
// map of 8 whose last three entries are black and used by no pixel; one colour or none gives a map
// of 2.
ColourMap makeColourMap(const std::vector<std::uint32_t>& colours) {
    const auto size = static_cast<int>(std::max<std::size_t>(2, std::bit_ceil(colours.size())));
    std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) {
        entries[i].Red = static_cast<GifByteType>(colours[i] >> 16);
        entries[i].Green = static_cast<GifByteType>((colours[i] >> 8) & 0xFF);
        entries[i].Blue = static_cast<GifByteType>(colours[i] & 0xFF);
    }
    ColourMap map(GifMakeMapObject(size, entries.data()));
    if (!map)
        throw std::bad_alloc();
    return map;
}

// Closes the encoder on the early exits, where the reason for failing is already known and a
// further error can be dropped. The successful path closes it by hand to see that error.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

std::string encoderError(int code) {
    return "Das GIF konnte nicht erzeugt werden (giflib-Fehler " + std::to_string(code) + ").";
}

}  // namespace

// `limit` must stay below the table's 2048 slots, or a full table could leave a probe for an
// absent key without an end.
std::optional<std::vector<std::uint32_t>> exactColours(const Image& picture, std::size_t limit) {
    ColourTable table;
    // No pixel has this key, so the first one is looked up. After that a run of equal pixels costs
    // one lookup.
    std::uint32_t previous = kNoKey;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* pixel = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, pixel += Image::kBytesPerPixel) {
            const std::uint32_t key = keyAt(pixel);
            if (key == previous)
                continue;
            previous = key;
            table.find(key);
            if (table.count() > limit)
                return std::nullopt;
        }
    }
    std::vector<std::uint32_t> colours;
    colours.reserve(table.count());
    for (std::size_t slot = 0; slot < ColourTable::size(); ++slot) {
        if (table.key(slot) != kNoKey)
            colours.push_back(table.key(slot));
    }
    // Slots come in hash order. The union in gatherColours needs sorted lists.
    std::sort(colours.begin(), colours.end());
    return colours;
}

// At 25 ms the first frame gets 2 hundredths (a tie, 2 is even) and carries 5 ms; the second wants
// 30 ms, gets 3 and carries nothing, so the delays run 2, 3, 2, 3.
std::vector<int> gifDelays(int count, std::int64_t intervalMs) {
    std::vector<int> delays;
    delays.reserve(static_cast<std::size_t>(std::max(count, 0)));
    std::int64_t carryMs = 0;
    for (int k = 0; k < count; ++k) {
        const std::int64_t wantMs = intervalMs + carryMs;
        // Division rounds down for negative times too, which keeps the remainder within 0 to 9. At
        // 3 ms the carry makes the third frame want -1 ms: that is -1 hundredth with remainder 9,
        // rounded up to 0.
        std::int64_t hundredths = wantMs >= 0 ? wantMs / 10 : -((-wantMs + 9) / 10);
        const std::int64_t remainder = wantMs - hundredths * 10;
        if (remainder > 5 || (remainder == 5 && hundredths % 2 != 0))
            ++hundredths;
        // The delay field has 16 bits. The carry is taken after the clamp, so time cut off here is
        // still owed to the next frame.
        hundredths = std::clamp<std::int64_t>(hundredths, 0, kMaxDelay);
        carryMs = wantMs - hundredths * 10;
        delays.push_back(static_cast<int>(hundredths));
    }
    return delays;
}

namespace {

// What the first pass over the pictures learns: their size and their colours.
struct GifColours {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint32_t>> palettes;  // each picture's own
    std::vector<std::uint32_t> shared;                 // all pictures' together
    bool sharedFits = true;                            // shared holds at most 256 colours
    std::optional<int> tooManyColours;                 // the picture that can be no GIF
};

// A picture that cannot be a GIF is found before anything is encoded.
GifColours gatherColours(int count, const PictureAt& picture) {
    GifColours found;
    found.palettes.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const Image& image = picture(k);
        if (k == 0) {
            found.width = image.width();
            found.height = image.height();
        }
        std::optional<std::vector<std::uint32_t>> colours = exactColours(image, kGifMaxColours);
        if (!colours) {
            found.tooManyColours = k;
            return found;
        }
        // A union only grows, so once it is too large no later picture can make it fit, and
        // merging stops.
        if (found.sharedFits) {
            std::vector<std::uint32_t> merged;
            std::set_union(found.shared.begin(), found.shared.end(), colours->begin(),
                           colours->end(), std::back_inserter(merged));
            found.shared = std::move(merged);
            found.sharedFits = found.shared.size() <= kGifMaxColours;
        }
        found.palettes.push_back(std::move(*colours));
    }
    return found;
}

// The screen and the application extension that makes viewers loop: count 0 means forever.
bool putScreen(GifFileType* gif, const GifColours& colours) {
    static const char kLoopName[] = "NETSCAPE2.0";
    const GifByteType loopForever[] = {1, 0, 0};
    // The version goes out with the screen descriptor, so it must be set first. Extension blocks
    // need GIF89a.
    EGifSetGifVersion(gif, true);
    const ColourMap sharedMap = colours.sharedFits ? makeColourMap(colours.shared) : nullptr;
    return EGifPutScreenDesc(gif, colours.width, colours.height, kColourResolution, 0,
                             sharedMap.get()) == GIF_OK &&
           EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, kLoopName) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, loopForever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// One picture with its delay and, without a shared palette, its own. `line` is the reused row.
bool putPicture(GifFileType* gif, const Image& image, const std::vector<std::uint32_t>& colours,
                bool ownMap, int delay, std::vector<GifPixelType>& line) {
    // Gives each colour its position in `colours`, the same position makeColourMap gives it in the
    // map. At most 256 colours, so the index fits a byte.
    ColourTable indices;
    for (std::size_t i = 0; i < colours.size(); ++i)
        indices.value(indices.find(colours[i])) = static_cast<std::uint8_t>(i);

    GraphicsControlBlock control{};
    // Each picture covers the whole screen and has no transparent colour, so nothing needs
    // clearing in between.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto extensionSize = static_cast<int>(EGifGCBToExtension(&control, extension));
    const ColourMap localMap = ownMap ? makeColourMap(colours) : nullptr;
    const int width = image.width();
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, extensionSize, extension) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, width, image.height(), false, localMap.get()) != GIF_OK)
        return false;
    std::uint32_t previous = kNoKey;
    GifPixelType previousIndex = 0;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* pixel = image.row(y);
        // `line` is as long as the first picture is wide; encodeGif has checked that this one is
        // equally wide.
        for (std::size_t x = 0; x < line.size(); ++x, pixel += Image::kBytesPerPixel) {
            const std::uint32_t key = keyAt(pixel);
            if (key != previous) {
                previous = key;
                previousIndex = indices.value(indices.find(key));
            }
            line[x] = previousIndex;
        }
        if (EGifPutLine(gif, line.data(), width) != GIF_OK)
            return false;
    }
    return true;
}

}  // namespace

GifResult encodeGif(int count, const PictureAt& picture, std::int64_t intervalMs,
                    const GifProgress& progress) {
    GifResult result;
    // No pictures give an empty result: no bytes and no error.
    if (count <= 0)
        return result;
    GifColours colours = gatherColours(count, picture);
    if (colours.tooManyColours) {
        result.tooManyColours = colours.tooManyColours;
        return result;
    }

    int error = 0;
    // `result` is declared before `gif` and outlives it. When a failure returns, the closer may
    // still write closing bytes; they land in the moved-from vector and not in the returned one.
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&result.bytes, writeToVector, &error));
    // Every failure leaves no bytes behind, only the reason.
    const auto fail = [&](std::string reason) {
        result.error = std::move(reason);
        result.bytes.clear();
        return std::move(result);
    };
    if (!gif)
        return fail(encoderError(error));
    if (!putScreen(gif.get(), colours))
        return fail(encoderError(gif->Error));

    const std::vector<int> delays = gifDelays(count, intervalMs);
    std::vector<GifPixelType> line(static_cast<std::size_t>(colours.width));
    for (int k = 0; k < count; ++k) {
        const Image& image = picture(k);
        // The screen size and the row buffer come from the first picture, so a differing one is
        // refused before giflib gets it.
        if (image.width() != colours.width || image.height() != colours.height)
            return fail("Die Bilder eines GIF müssen gleich groß sein.");
        const std::vector<std::uint32_t>& palette =
            colours.sharedFits ? colours.shared : colours.palettes[static_cast<std::size_t>(k)];
        if (!putPicture(gif.get(), image, palette, !colours.sharedFits,
                        delays[static_cast<std::size_t>(k)], line))
            return fail(encoderError(gif->Error));
        if (progress)
            progress(k + 1);
    }
    // Closing writes the end of the GIF, so the bytes are complete only now. Releasing first keeps
    // the deleter from closing a second time.
    if (EGifCloseFile(gif.release(), &error) != GIF_OK)
        return fail(encoderError(error));
    return result;
}

}  // namespace kelvaro::cli
