/*
 * Checks copying and alpha blending of pixels against one plain formula, (target * (255 - alpha) +
 * source * alpha) / 255, rounded down for each byte. It starts with the division shortcut, goes on
 * to whole images with clipping, clamping and overlap, then runs each blend path this CPU supports
 * on raw bytes. The last test compares blending several layers in one call with blending them in
 * turn. Random data comes from generators with fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "base/colour.h"
#include "raster/blend.h"
#include "raster/blit.h"
#include "raster/image.h"
#include "raster/raster_fixtures.h"

namespace kelvaro {
namespace {

using test::channelFixture;
using test::filled;

TEST(DivideBy255, IsExactForEveryBlendSum) {
    // The largest sum a blend can form is 255 * (255 - alpha) + 255 * alpha = 65025, so the tested
    // range covers every sum with room to spare.
    for (std::uint32_t value = 0; value <= 65534; ++value) {
        ASSERT_EQ(divideBy255(value), value / 255) << value;
    }
}

// Target row y holds y in every channel (mixed per channel), source column x holds x: every
// pair of bytes meets once per channel, for every alpha.
TEST(BlitAlpha, MatchesTheRoundedDownFormulaForEveryByteAndAlpha) {
    Image source(256, 256);
    Image base(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto v = static_cast<std::uint8_t>(y);
            const auto s = static_cast<std::uint8_t>(x);
            // Subtracting from 255 and XOR with a constant only reorder the 256 byte values, so
            // each channel still sees them all. As the channels differ within a pixel, mixing them
            // up would show too.
            base.setPixel(x, y, rgb(v, static_cast<std::uint8_t>(255 - v), v ^ 0x5A));
            source.setPixel(x, y, rgb(s, static_cast<std::uint8_t>(s ^ 0xA5), 255 - s));
        }
    }
    for (int alpha = 0; alpha <= 255; ++alpha) {
        Image expected = base;
        for (std::size_t i = 0; i < expected.byteCount(); ++i) {
            expected.data()[i] = static_cast<std::uint8_t>(
                (base.data()[i] * (255 - alpha) + source.data()[i] * alpha) / 255);
        }
        Image target = base;
        blitAlpha(target, source, 0, 0, alpha);
        ASSERT_TRUE(target == expected) << "alpha " << alpha;
    }
}

TEST(BlitAlpha, OnionPixelOverWhiteRoundsDown) {
    Image target = filled(1, 1, kWhite);
    const Image picture = filled(1, 1, 0x303030);
    blitAlpha(target, picture, 0, 0, 95);
    // Per channel: 255 * 160 + 48 * 95 = 45360, and 45360 / 255 = 177.88, which is cut to 177 =
    // 0xB1. Rounding to nearest would give 0xB2.
    EXPECT_EQ(target.pixel(0, 0), 0xB1B1B1u);
}

TEST(BlitAlpha, AlphaOutsideTheByteRangeIsClamped) {
    const Image source = channelFixture(7, 5);
    const Image base = filled(7, 5, rgb(200, 10, 99));
    struct Case {
        const char* name;
        int alpha;
        // A reference to one of the two images above, which therefore have to stay unchanged; each
        // case blends into its own copy.
        const Image& expected;
    };
    // Without clamping, 256 would not give the source: target 200 and source 100 come to (-200 +
    // 25600) / 255 = 99. Clamped to 255 the formula yields exactly 100, and at 0 exactly the
    // target.
    const Case cases[] = {
        {"negative leaves the target", -40, base},
        {"INT_MIN leaves the target", INT_MIN, base},
        {"above 255 copies the source", 256, source},
        {"INT_MAX copies the source", INT_MAX, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image target = base;
        blitAlpha(target, source, 0, 0, c.alpha);
        EXPECT_EQ(target, c.expected);
    }
}

// A 6 x 4 source placed anywhere over a 9 x 7 target, partly off every edge or far away: the
// covered pixels are blended (or copied), the rest untouched.
TEST(Blit, PlacesTheSourceClippedAtEveryEdge) {
    struct Case {
        const char* name;
        int x, y;
    };
    // Covered source pixels can shrink to very few: at (-4, 5) a 2 x 2 corner remains, and at (-5,
    // -3) only source pixel (5, 3) lands, on target pixel (0, 0). At x = 9 or y = -4 the source
    // just misses the target. The INT_MAX and INT_MIN case would overflow any clipping that adds
    // sizes to the position in int.
    const Case cases[] = {
        {"inside", 2, 1},
        {"off the left", -3, 2},
        {"off the top", 1, -2},
        {"off the right", 6, 0},
        {"off the bottom", 0, 5},
        {"off two corners", -4, 5},
        {"just beyond the right", 9, 0},
        {"just above", 0, -4},
        {"far away", INT_MAX, INT_MIN},
        {"source wider than the target overlap", -5, -3},
    };
    const Image source = channelFixture(6, 4);
    const Image base = filled(9, 7, rgb(250, 128, 3));
    for (const int alpha : {255, 95, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", alpha " << alpha);
            Image target = base;
            // blit takes no alpha, so it stands in for 255, where the formula below reduces to the
            // source byte; one expectation serves both functions.
            if (alpha == 255) {
                blit(target, source, c.x, c.y);
            } else {
                blitAlpha(target, source, c.x, c.y, alpha);
            }
            for (int y = 0; y < target.height(); ++y) {
                for (int x = 0; x < target.width(); ++x) {
                    // Widened before subtracting, because 0 - INT_MIN does not fit in an int.
                    const std::int64_t sx = std::int64_t{x} - c.x;
                    const std::int64_t sy = std::int64_t{y} - c.y;
                    Colour expected = base.pixel(x, y);
                    if (sx >= 0 && sy >= 0 && sx < source.width() && sy < source.height()) {
                        const Colour s = source.pixel(static_cast<int>(sx), static_cast<int>(sy));
                        auto mix = [&](int shift) {
                            const int t = static_cast<int>((expected >> shift) & 0xFF);
                            const int v = static_cast<int>((s >> shift) & 0xFF);
                            return static_cast<Colour>((t * (255 - alpha) + v * alpha) / 255)
                                   << shift;
                        };
                        // mix reads expected by reference, so all three channels are computed from
                        // the target's pixel before the result replaces it.
                        expected = mix(0) | mix(8) | mix(16);
                    }
                    ASSERT_EQ(target.pixel(x, y), expected) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Blit, ImageOntoItselfReadsTheOriginalPixels) {
    for (const int alpha : {255, 128}) {
        SCOPED_TRACE(alpha);
        const Image original = channelFixture(8, 6);
        Image self = original;
        Image viaCopy = original;
        // Shifted by (2, 1), the image overlaps itself: pixel (2, 1) receives (0, 0) and is in
        // turn the source for (4, 2). Reading it after it was written would carry the blended
        // value on, which the blend from a separate copy cannot do.
        blitAlpha(self, self, 2, 1, alpha);
        blitAlpha(viaCopy, original, 2, 1, alpha);
        EXPECT_EQ(self, viaCopy);
    }
}

// The reference that the blend paths are held to. The arithmetic is unsigned, so alpha must not
// exceed 255, or 255 - alpha would wrap round.
std::uint8_t dividedBlend(std::uint8_t target, std::uint8_t source, unsigned alpha) {
    return static_cast<std::uint8_t>((target * (255 - alpha) + source * alpha) / 255);
}

TEST(BlendPaths, TheChosenPathRunsHereAndBaselinePathsAlwaysDo) {
    EXPECT_TRUE(blendPathSupported(bestBlendPath())) << blendPathName(bestBlendPath());
    EXPECT_TRUE(blendPathSupported(BlendPath::Plain));
#if defined(__SSE2__)
    // When the compiler may use SSE2 throughout, the program already needs a CPU that has it, so
    // the path has to report itself as supported.
    EXPECT_TRUE(blendPathSupported(BlendPath::Sse2));
#endif
}

// Each path this CPU runs against the division, on all 65536 pairs of bytes for all 256 alphas;
// paths the CPU lacks cannot run here and are left out.
TEST(BlendPaths, EveryPathIsTheRoundedDownDivisionForEveryBytePairAndAlpha) {
    std::vector<std::uint8_t> targets(65536);
    std::vector<std::uint8_t> sources(65536);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The index holds both bytes: i = 0x1234 gives target 0x12 and source 0x34, so 65536
        // entries cover each pair once.
        targets[i] = static_cast<std::uint8_t>(i >> 8);
        sources[i] = static_cast<std::uint8_t>(i);
    }
    for (const BlendPath path : kBlendPaths) {
        if (!blendPathSupported(path)) {
            std::cout << "blend path " << blendPathName(path) << " not run: this CPU lacks it\n";
            continue;
        }
        SCOPED_TRACE(blendPathName(path));
        for (unsigned alpha = 0; alpha <= 255; ++alpha) {
            std::vector<std::uint8_t> blended = targets;
            blendBytesOn(path, blended.data(), sources.data(), blended.size(), alpha);
            for (std::size_t i = 0; i < blended.size(); ++i) {
                ASSERT_EQ(blended[i], dividedBlend(targets[i], sources[i], alpha))
                    << "target " << int{targets[i]} << ", source " << int{sources[i]} << ", alpha "
                    << alpha;
            }
        }
    }
}

// Random bytes at every start offset and length around the vector widths, so every leftover
// size meets the byte-wise tail, and nothing beyond the count is touched.
TEST(BlendPaths, EveryPathMatchesOnRandomRunsWithEveryLeftover) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> sources(1024);
    std::vector<std::uint8_t> targets(1024);
    for (auto& b : sources)
        b = static_cast<std::uint8_t>(random());
    for (auto& b : targets)
        b = static_cast<std::uint8_t>(random());
    for (const BlendPath path : kBlendPaths) {
        if (!blendPathSupported(path))
            continue;
        SCOPED_TRACE(blendPathName(path));
        // Steps of five give thirteen starts from 0 to 60, of which only the first is a multiple
        // of 16 bytes from the buffer's start. The furthest byte blended is 259, well inside the
        // 1024.
        for (std::size_t offset = 0; offset < 64; offset += 5) {
            for (std::size_t count = 0; count <= 200; ++count) {
                const unsigned alpha = random() % 256;
                std::vector<std::uint8_t> blended = targets;
                blendBytesOn(path, blended.data() + offset, sources.data() + offset, count, alpha);
                // Walks the whole buffer, not just the run, so a path that writes before the
                // offset or past the count is caught. With count 0 no byte may change.
                for (std::size_t i = 0; i < blended.size(); ++i) {
                    const bool inside = i >= offset && i < offset + count;
                    ASSERT_EQ(blended[i],
                              inside ? dividedBlend(targets[i], sources[i], alpha) : targets[i])
                        << "offset " << offset << ", count " << count << ", byte " << i;
                }
            }
        }
    }
}

// Each byte takes one draw from the caller's generator, so the pictures depend on the order and
// sizes of the calls before.
Image randomPicture(std::mt19937& random, int width, int height) {
    Image image(width, height);
    for (std::size_t i = 0; i < image.byteCount(); ++i) {
        image.data()[i] = static_cast<std::uint8_t>(random());
    }
    return image;
}

// The onion layers in one pass give the bytes of blending them one after another.
TEST(BlitAlphaLayers, EqualsBlendingEachLayerInTurn) {
    std::mt19937 random(11);
    struct Case {
        const char* name;
        int width, height;
        std::vector<int> alphas;
        bool oddSizedLayer;
    };
    const Case cases[] = {
        {"ten onion layers on the canvas",
         400,
         400,
         {81, 82, 83, 84, 85, 86, 87, 88, 89, 90},
         false},
        {"alphas at and beyond the ends", 37, 29, {0, 255, -7, 300, 128}, false},
        {"a layer of another size", 23, 11, {95, 90}, true},
        {"no layers", 9, 4, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image base = randomPicture(random, c.width, c.height);
        std::vector<Image> pictures;
        // The pictures are all made before any layer is built: the layers point into this vector,
        // and a later push_back could move its elements and leave those pointers dangling.
        for (std::size_t i = 0; i < c.alphas.size(); ++i) {
            // Only the first layer differs in size, 26 x 9 on a 23 x 11 target: it is clipped on
            // the right and leaves the two bottom rows to the other layer alone.
            const bool odd = c.oddSizedLayer && i == 0;
            pictures.push_back(
                randomPicture(random, c.width + (odd ? 3 : 0), c.height - (odd ? 2 : 0)));
        }
        Image expected = base;
        std::vector<AlphaLayer> layers;
        for (std::size_t i = 0; i < c.alphas.size(); ++i) {
            // Order and rounding both count. A target byte of 3 under two black layers of alpha
            // 100 becomes 1 and then 0, as each step rounds down, while one combined factor would
            // give 1. The single pass has to round after each layer as well.
            blitAlpha(expected, pictures[i], 0, 0, c.alphas[i]);
            layers.push_back({&pictures[i], c.alphas[i]});
        }
        Image target = base;
        blitAlphaLayers(target, layers);
        EXPECT_EQ(target, expected);
    }
}

}  // namespace
}  // namespace kelvaro
