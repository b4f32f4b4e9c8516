#include "cli/gif_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace kelvaro::cli {

namespace {

constexpr std::uint32_t kNoKey = 0xFFFFFFFF;  // no 24-bit colour has it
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

}  // namespace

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

int gifColourBits(std::size_t colours) {
    return std::bit_width(std::max<std::size_t>(2, std::bit_ceil(colours))) - 1;
}

namespace {

// How many of the first `limit` indices equal `index` once cut to `mask`: eight at a time where
// the bytes lie in the order that lets the first differing one be found from the low end.
std::size_t runLength(const std::uint8_t* indices, std::size_t limit, unsigned index,
                      unsigned mask) {
    std::size_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
        const std::uint64_t masks = kEveryByte * mask;
        const std::uint64_t wanted = kEveryByte * index;
        while (length + 8 <= limit) {
            std::uint64_t eight;
            std::memcpy(&eight, indices + length, 8);
            const std::uint64_t differ = (eight & masks) ^ wanted;
            if (differ != 0)
                return length + static_cast<std::size_t>(std::countr_zero(differ) / 8);
            length += 8;
        }
    }
    while (length < limit && (indices[length] & mask) == index)
        ++length;
    return length;
}

}  // namespace

void GifLzw::append(const std::uint8_t* indices, std::size_t count, int colourBits,
                    std::vector<std::uint8_t>& out) {
    // Codes of one or two bits would leave no room for the clear and end codes beside the
    // colours, so the smallest code size is 2 whatever the palette.
    const int rootBits = std::clamp(colourBits, 2, 8);
    out.push_back(static_cast<std::uint8_t>(rootBits));
    // A picture without pixels gets its code size alone, not even the clear code: the
    // yardstick the files are held to writes it so, and decoders accept it.
    if (count == 0)
        return;
    const unsigned stride = 1u << rootBits;
    const unsigned clearCode = stride;
    const unsigned endCode = clearCode + 1;
    if (next_.size() < kCodes * std::size_t{stride}) {
        next_.assign(kCodes * std::size_t{stride}, 0);
        runCode_.resize(kCodes * std::size_t{stride});
    }
    std::uint16_t* const next = next_.data();
    packed_.clear();

    unsigned nextCode = endCode + 1;
    int width = rootBits + 1;
    unsigned widthLimit = 1u << width;
    std::uint32_t held = 0;
    int heldBits = 0;
    // The code width grows after the code written when the next free code no longer fits, not
    // when the code that needs it is written: decoders expect exactly this lag.
    const auto put = [&](unsigned code) {
        held |= std::uint32_t{code} << heldBits;
        heldBits += width;
        while (heldBits >= 8) {
            packed_.push_back(static_cast<std::uint8_t>(held));
            held >>= 8;
            heldBits -= 8;
        }
        if (nextCode >= widthLimit) {
            ++width;
            widthLimit <<= 1;
        }
    };
    // The strings made of one colour alone, p, pp, ppp and so on: each is entered only as the
    // longest so far grown by one, so their codes by length tell where a run of p ends in the
    // dictionary without walking it a pixel at a time. Runs of white are most of a picture.
    const auto runCode = [&](unsigned index, unsigned length) -> std::uint16_t& {
        return runCode_[std::size_t{index} * kCodes + length];
    };
    const auto forgetRuns = [&] {
        for (unsigned index = 0; index < stride; ++index) {
            longestRun_[index] = 1;
            runCode(index, 1) = static_cast<std::uint16_t>(index);
        }
    };
    // Every entry made since the last clear lies in a row below nextCode: only those rows are
    // zeroed, so a picture of few strings clears little.
    const auto forget = [&] {
        std::fill(next, next + std::size_t{nextCode} * stride, std::uint16_t{0});
    };
    // After `current` is written on meeting `index`. The table is cleared one code before the
    // 12-bit space is used up, and the string that found it full is not entered.
    const auto enter = [&](unsigned current, unsigned index) {
        if (nextCode >= kLastCode) {
            put(clearCode);
            forget();
            forgetRuns();
            nextCode = endCode + 1;
            width = rootBits + 1;
            widthLimit = 1u << width;
            return;
        }
        const unsigned longest = longestRun_[index];
        if (current == runCode(index, longest)) {
            runCode(index, longest + 1) = static_cast<std::uint16_t>(nextCode);
            longestRun_[index] = static_cast<std::uint16_t>(longest + 1);
        }
        next[(current << rootBits) + index] = static_cast<std::uint16_t>(nextCode++);
    };

    forgetRuns();
    put(clearCode);
    const unsigned mask = stride - 1;  // an index beyond the palette is cut, never read past
    unsigned current = indices[0] & mask;
    bool atRoot = true;  // current is the one-pixel string of its colour
    std::size_t i = 1;
    while (i < count) {
        if (atRoot) {
            // The run of current's colour that follows, taken whole: the walk from the root
            // ends where the longest run string ends, and every miss on the way enters one
            // pixel more of it.
            const unsigned colour = current;
            std::size_t run = runLength(indices + i, count - i, colour, mask);
            while (run > 0) {
                const unsigned longest = longestRun_[colour];
                if (run + 1 <= longest) {
                    current = runCode(colour, static_cast<unsigned>(run + 1));
                    i += run;
                    atRoot = false;
                    break;
                }
                const unsigned full = runCode(colour, longest);
                i += longest;  // the walk to the longest string, and the pixel that missed
                run -= longest;
                put(full);
                enter(full, colour);
                current = colour;
            }
            if (i >= count)
                break;
        }
        const unsigned index = indices[i++] & mask;
        const std::uint16_t extended = next[(current << rootBits) + index];
        if (extended != 0) {
            current = extended;
            atRoot = false;
            continue;
        }
        put(current);
        enter(current, index);
        current = index;
        atRoot = true;
    }
    put(current);
    put(endCode);
    if (heldBits > 0)
        packed_.push_back(static_cast<std::uint8_t>(held));
    forget();

    for (std::size_t from = 0; from < packed_.size(); from += kBlock) {
        const std::size_t length = std::min(kBlock, packed_.size() - from);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), packed_.begin() + static_cast<std::ptrdiff_t>(from),
                   packed_.begin() + static_cast<std::ptrdiff_t>(from + length));
    }
    out.push_back(0);
}

namespace {

void putWord(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A colour table of 2^bits entries: the colours, then black up to the power of two.
void putPalette(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& colours,
                int bits) {
    const std::size_t entries = std::size_t{1} << bits;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t colour = i < colours.size() ? colours[i] : 0;
        out.insert(out.end(), {static_cast<std::uint8_t>(colour >> 16),
                               static_cast<std::uint8_t>((colour >> 8) & 0xFF),
                               static_cast<std::uint8_t>(colour & 0xFF)});
    }
}

// The header, the screen with the shared palette if there is one, and the application extension
// that makes viewers loop: count 0 means forever. Eight bits of colour resolution; a screen
// without a palette still names the largest size, as viewers choosing a display depth read it.
void putScreen(std::vector<std::uint8_t>& out, int width, int height,
               const std::vector<std::uint32_t>* shared) {
    static constexpr std::uint8_t kSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
    static constexpr std::uint8_t kLoopForever[] = {
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
    putWord(out, width);
    putWord(out, height);
    const int bits = shared ? gifColourBits(shared->size()) : 0;
    out.push_back(shared ? static_cast<std::uint8_t>(0x80 | 0x70 | (bits - 1))
                         : std::uint8_t{0x77});
    out.push_back(0);  // background: the first colour
    out.push_back(0);  // square pixels
    if (shared)
        putPalette(out, *shared, bits);
    out.insert(out.end(), std::begin(kLoopForever), std::end(kLoopForever));
}

// The graphic control extension with the delay and the descriptor of one picture covering the
// screen, with its own palette when it has one.
void putPictureHead(std::vector<std::uint8_t>& out, int width, int height, int delay,
                    const std::vector<std::uint32_t>* own) {
    // Left in place for the next picture to cover; no transparent colour.
    out.insert(out.end(), {0x21, 0xF9, 4, 0x04, static_cast<std::uint8_t>(delay & 0xFF),
                           static_cast<std::uint8_t>((delay >> 8) & 0xFF), 0xFF, 0});
    out.push_back(0x2C);
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, width);
    putWord(out, height);
    if (!own) {
        out.push_back(0);
        return;
    }
    const int bits = gifColourBits(own->size());
    out.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1)));
    putPalette(out, *own, bits);
}

// One picture's colours and pixels, found in one pass: each pixel as the position of its colour
// among the picture's colours in the order they first appear, then mapped to a palette.
class PictureScan {
public:
    // False when the picture holds more than `limit` colours, at most 256. Without `keepPixels`
    // only the colours are found.
    bool scan(const Image& image, bool keepPixels, std::size_t limit = kGifMaxColours) {
        ColourTable table;
        seen_.clear();
        const std::size_t pixels =
            static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
        if (keepPixels)
            indices_.resize(pixels);
        std::uint8_t* to = indices_.data();
        std::uint32_t previous = kNoKey;
        std::uint8_t previousPosition = 0;
        for (int y = 0; y < image.height(); ++y) {
            const std::uint8_t* pixel = image.row(y);
            for (int x = 0; x < image.width(); ++x, pixel += Image::kBytesPerPixel) {
                const std::uint32_t key = keyAt(pixel);
                if (key != previous) {
                    previous = key;
                    const std::size_t slot = table.find(key);
                    if (table.count() > seen_.size()) {
                        if (seen_.size() == limit)
                            return false;
                        table.value(slot) = static_cast<std::uint8_t>(seen_.size());
                        seen_.push_back(key);
                    }
                    previousPosition = table.value(slot);
                }
                if (keepPixels)
                    *to++ = previousPosition;
            }
        }
        sorted_ = seen_;
        std::sort(sorted_.begin(), sorted_.end());
        return true;
    }

    // The picture's colours, sorted: its own palette.
    const std::vector<std::uint32_t>& colours() const { return sorted_; }

    // The kept pixels as positions in `palette`, which holds all of the picture's colours.
    const std::vector<std::uint8_t>& indicesIn(const std::vector<std::uint32_t>& palette) {
        std::array<std::uint8_t, kGifMaxColours> position{};
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            position[i] = static_cast<std::uint8_t>(
                std::lower_bound(palette.begin(), palette.end(), seen_[i]) - palette.begin());
        }
        for (std::uint8_t& index : indices_)
            index = position[index];
        return indices_;
    }

private:
    std::vector<std::uint32_t> seen_;    // in the order they first appear
    std::vector<std::uint32_t> sorted_;  // the same, sorted
    std::vector<std::uint8_t> indices_;
};

// Where a picture's coded image data lies, and the palette it was coded for: the size of the
// shared palette so far, or its own.
struct Coded {
    bool again = false;  // in the second buffer, coded again for the final palette
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t sharedColours = 0;          // 0: coded for its own palette
    std::vector<std::uint32_t> ownColours;  // that palette
};

}  // namespace

std::optional<std::vector<std::uint32_t>> exactColours(const Image& picture, std::size_t limit) {
    PictureScan scan;
    if (!scan.scan(picture, false, std::min(limit, kGifMaxColours)))
        return std::nullopt;
    return scan.colours();
}

GifResult encodeGif(int count, const PictureAt& picture, std::int64_t intervalMs,
                    const GifProgress& progress) {
    GifResult result;
    if (count <= 0)
        return result;
    // One pass draws, scans and codes each picture with the shared palette as far as it is
    // known, all pictures' colours so far. A picture coded before the last new colour came has
    // to be drawn and coded again, and so has every one before the picture that made the colours
    // too many to share; in an animation of a few colours that is the first picture or two.
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> shared;
    bool sharedFits = true;
    bool sizesDiffer = false;
    std::vector<Coded> coded(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> data;
    PictureScan scan;
    GifLzw lzw;
    const auto code = [&](const std::vector<std::uint32_t>& palette,
                          std::vector<std::uint8_t>& into, Coded& where) {
        where.offset = into.size();
        const std::vector<std::uint8_t>& indices = scan.indicesIn(palette);
        lzw.append(indices.data(), indices.size(), gifColourBits(palette.size()), into);
        where.size = into.size() - where.offset;
    };
    for (int k = 0; k < count; ++k) {
        const Image& image = picture(k);
        if (k == 0) {
            width = image.width();
            height = image.height();
        }
        // Pictures of another size end the coding, but the colours of the rest are still
        // looked at: a picture that can be no GIF is the first thing said.
        sizesDiffer = sizesDiffer || image.width() != width || image.height() != height;
        if (!scan.scan(image, !sizesDiffer)) {
            result.tooManyColours = k;
            return result;
        }
        if (sizesDiffer)
            continue;
        Coded& where = coded[static_cast<std::size_t>(k)];
        if (sharedFits) {
            std::vector<std::uint32_t> merged;
            std::set_union(shared.begin(), shared.end(), scan.colours().begin(),
                           scan.colours().end(), std::back_inserter(merged));
            sharedFits = merged.size() <= kGifMaxColours;
            if (sharedFits)
                shared = std::move(merged);
        }
        if (sharedFits) {
            where.sharedColours = shared.size();
            code(shared, data, where);
        } else {
            where.ownColours = scan.colours();
            code(where.ownColours, data, where);
        }
        if (progress)
            progress(k + 1);
    }
    if (sizesDiffer) {
        result.error = "Die Bilder eines GIF müssen gleich groß sein.";
        return result;
    }

    std::vector<std::uint8_t> again;
    for (int k = 0; k < count; ++k) {
        Coded& where = coded[static_cast<std::size_t>(k)];
        const bool stale =
            sharedFits ? where.sharedColours != shared.size() : where.sharedColours != 0;
        if (!stale)
            continue;
        const Image& image = picture(k);
        if (image.width() != width || image.height() != height) {
            result.error = "Die Bilder eines GIF müssen gleich groß sein.";
            return result;
        }
        if (!scan.scan(image, true)) {
            result.tooManyColours = k;
            return result;
        }
        where.again = true;
        if (sharedFits) {
            where.sharedColours = shared.size();
            code(shared, again, where);
        } else {
            where.sharedColours = 0;
            where.ownColours = scan.colours();
            code(where.ownColours, again, where);
        }
    }

    std::vector<std::uint8_t>& out = result.bytes;
    out.reserve(data.size() + again.size() + static_cast<std::size_t>(count) * 20 + 1024);
    putScreen(out, width, height, sharedFits ? &shared : nullptr);
    const std::vector<int> delays = gifDelays(count, intervalMs);
    for (int k = 0; k < count; ++k) {
        const Coded& where = coded[static_cast<std::size_t>(k)];
        putPictureHead(out, width, height, delays[static_cast<std::size_t>(k)],
                       sharedFits ? nullptr : &where.ownColours);
        const std::vector<std::uint8_t>& from = where.again ? again : data;
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(where.offset),
                   from.begin() + static_cast<std::ptrdiff_t>(where.offset + where.size));
    }
    out.push_back(0x3B);
    return result;
}

}  // namespace kelvaro::cli
