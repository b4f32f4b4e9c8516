// Draws the toolbar icons, the application icon and the project files' icon and writes them as multi-resolution .ico
// files. Every motif is described once on a 32-unit design grid; each of the eight sizes is
// rendered from that description, so the sizes cannot drift apart.
//
// With --png it writes the application icon instead as PNG files in the layout of the
// freedesktop icon theme (<size>x<size>/apps/kelvaro.png), for installing on Linux desktops.
//
// Usage: kelvaro_icon_generator <output folder> [--sheet <contact-sheet.ppm>]
//        kelvaro_icon_generator --png <icon theme folder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace kelvaro {
namespace {

// Turns motifs built from distance functions into pixels, and those into the bytes of icon files.
// A draw function combines Shape closures and pairs them with a Paint; Canvas::paint_ samples the
// shape and composites it into a premultiplied float buffer, so the order of calls is the stacking
// order. toStraight converts the finished canvas to 8-bit straight alpha, which encodeIco and
// encodePng serialise and Sheet blends for viewing. run chooses between the two kinds of output
// and keeps the icon images in memory until the contact sheet is made. Image vectors are indexed
// by position in kIconSizes, and writeSheet counts on 128, 32 and 16 standing at 0, 5 and 7.
constexpr std::array<int, 8> kIconSizes = {128, 96, 72, 64, 48, 32, 24, 16};
// The sizes desktops ask an icon theme for.
constexpr std::array<int, 8> kThemeSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// The design grid: coordinates below are in units of 1/32 of the icon, so edges sit on whole
// pixels at 32 and 16 and on whole pixels of the 32 × 32 toolbar image scaled from 128.
constexpr float kGrid = 32.0f;

// Serves both as a point and as an offset in design units. y grows downwards, as the rows of the
// canvas do.
struct Vec2 {
    float x = 0;
    float y = 0;
};

Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}
float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
// The sign tells on which side of a the vector b lies; polygon uses it for its inside test.
float cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

// Straight-alpha colour, components 0..1.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

// Takes 0xRRGGBB with the alpha apart: 0xFF7468 gives r = 1, g = 116 / 255 and b = 104 / 255.
// Being constexpr, it lets the palette be compile-time constants.
constexpr Colour rgb(std::uint32_t hex, float alpha = 1.0f) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0f, static_cast<float>(hex & 0xFF) / 255.0f,
            alpha};
}

// t is not clamped here, so a value outside 0..1 would overshoot both colours; Paint::at clamps
// before calling.
Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// A shape is a signed distance in design units: negative inside. Edges are antialiased from it,
// and insetting a shape (for outlines) is a subtraction.
using Shape = std::function<float(Vec2)>;

// The half extents are shrunk by the radius and the radius is taken off the distance at the end,
// so the outer edges stay at the given coordinates. For box(2, 4, 30, 22, 2) the centre is (16,
// 13) and half is (12, 7); at (30, 13) qx is 2 and qy is -7, giving 2 + 0 - 2 = 0, exactly on the
// edge. The radius must not exceed half the shorter side.
Shape box(float x0, float y0, float x1, float y1, float radius = 0) {
    const Vec2 centre{(x0 + x1) / 2, (y0 + y1) / 2};
    const Vec2 half{(x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius};
    return [=](Vec2 p) {
        const float qx = std::fabs(p.x - centre.x) - half.x;
        const float qy = std::fabs(p.y - centre.y) - half.y;
        const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        // Only one of the first two terms is non-zero: outside the shrunk box the straight-line
        // distance counts, inside it the negative distance to the nearest side.
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Shape circle(Vec2 centre, float radius) {
    return [=](Vec2 p) { return length(p - centre) - radius; };
}

// Not an exact distance away from the axes, but exact enough within a pixel of the edge, which
// is all the antialiasing looks at.
Shape ellipse(Vec2 centre, float rx, float ry) {
    return [=](Vec2 p) {
        const Vec2 q{(p.x - centre.x) / rx, (p.y - centre.y) / ry};
        // k is 1 on the outline, but k - 1 is measured in the stretched space where the ellipse is
        // a unit circle. Dividing by the length of its gradient brings it back to design units: at
        // twice rx along the x axis, k is 2 and the gradient 1 / rx, so the result is rx.
        const float k = length(q);
        // The gradient divides by k, which is 0 at the centre. The nearest edge from there lies
        // along the shorter axis, so that distance is returned directly.
        if (k < 1e-6f) {
            return -std::min(rx, ry);
        }
        const Vec2 grad{q.x / (rx * k), q.y / (ry * k)};
        return (k - 1.0f) / std::max(length(grad), 1e-6f);
    };
}

// The distance to the segment from a to b, less the half width, which gives round ends. a and b
// must differ, because the projection divides by the squared length of the segment.
Shape capsule(Vec2 a, Vec2 b, float halfWidth) {
    return [=](Vec2 p) {
        const Vec2 pa = p - a;
        const Vec2 ba = b - a;
        // Clamping t keeps the nearest point on the segment; without it the capsule would be an
        // endless band.
        const float t = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
        return length(pa - ba * t) - halfWidth;
    };
}

// Finds the nearest edge for the size of the distance and counts edge crossings for its sign, so
// the points may run in either direction. The outline closes itself from the last point to the
// first. It needs at least one point, and neighbouring points must differ, since each edge's
// squared length is a divisor.
Shape polygon(std::vector<Vec2> points) {
    return [points = std::move(points)](Vec2 p) {
        // Distances stay squared through the loop, so a single square root at the end is enough.
        float best = dot(p - points[0], p - points[0]);
        bool inside = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Vec2 e = points[j] - points[i];
            const Vec2 w = p - points[i];
            const Vec2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
            best = std::min(best, dot(b, b));
            // Each edge covers a half-open range of y, including its lower value and excluding its
            // higher one. A corner shared by two edges is therefore not counted twice when p is
            // level with it, which would flip inside and outside along that row.
            const bool up = p.y >= points[i].y;
            const bool down = p.y < points[j].y;
            const bool flip = cross(e, w) > 0;
            if ((up && down && flip) || (!up && !down && !flip)) {
                inside = !inside;
            }
        }
        return (inside ? -1.0f : 1.0f) * std::sqrt(best);
    };
}

// Grows a shape by the radius, rounding its corners; callers describe the shape already shrunk
// by the radius so that its outer edges stay where the grid wants them.
Shape rounded(Shape s, float radius) {
    return [s = std::move(s), radius](Vec2 p) { return s(p) - radius; };
}

// Moves the outline inwards by adding to the distance. A negative amount grows the shape instead,
// which drawSeries uses to widen a plus by 1.5 units.
Shape inset(Shape s, float amount) {
    return [s = std::move(s), amount](Vec2 p) { return s(p) + amount; };
}

// The smaller distance wins, so a point inside either shape is inside the result. The parts merge
// into one outline: filling the union leaves no rim or antialiased seam where they overlap.
Shape unite(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::min(a(p), b(p)); };
}

Shape intersect(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), b(p)); };
}

// Negating b turns it inside out, so what remains is the part of a outside b. The order of the
// arguments matters here, unlike in unite and intersect.
Shape subtract(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), -b(p)); };
}

// Turns the sample point backwards about the centre rather than the shape forwards, which leaves
// distances unchanged, so edges stay equally sharp. With y pointing down, positive degrees turn
// the shape clockwise on screen. A Paint is not turned with it: gradients keep their direction on
// the canvas. The sine and cosine are computed once, outside the closure that runs for every
// sample.
Shape rotated(Shape s, Vec2 centre, float degrees) {
    const float rad = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(rad);
    const float sn = std::sin(rad);
    return [s = std::move(s), centre, c, sn](Vec2 p) {
        const Vec2 d = p - centre;
        return s(Vec2{centre.x + d.x * c + d.y * sn, centre.y - d.x * sn + d.y * c});
    };
}

// A fill: one colour, or a linear gradient between two points.
struct Paint {
    Colour from;
    Colour to;
    Vec2 start;
    Vec2 end;

    Colour at(Vec2 p) const {
        const Vec2 axis = end - start;
        const float len2 = dot(axis, axis);
        // solid leaves both points at the origin, so the axis has no length and the division below
        // must not be reached.
        if (len2 <= 0) {
            return from;
        }
        // Projects p onto the axis, so colour changes only along it, and holds the end colours
        // beyond either end. With vertical(top, bottom, 2, 30), a point at y = 16 gives 14 * 28 /
        // 784 = 0.5, an even mix, whatever its x.
        return mix(from, to, std::clamp(dot(p - start, axis) / len2, 0.0f, 1.0f));
    }
};

Paint solid(Colour c) {
    return {c, c, {}, {}};
}

// Light falls from above: every gradient runs from the lighter colour at top to the darker one.
Paint vertical(Colour top, Colour bottom, float y0, float y1) {
    return {top, bottom, {0, y0}, {0, y1}};
}

// r, g and b are already multiplied by a, so paint_ can composite all four channels with one
// formula and erase by scaling them alike. The default is fully transparent. toStraight divides
// the alpha out again.
struct Pixel {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;  // premultiplied
};

// A square picture that starts transparent and is painted in layers: a later fill covers what
// earlier ones left, and clear removes all layers under its shape. Callers give design units at
// any size and ask pixel, detailed or outlineWidth where a motif has to adapt.
class Canvas {
public:
    explicit Canvas(int size) : size_(size), pixels_(static_cast<std::size_t>(size * size)) {}

    int size() const { return size_; }
    const std::vector<Pixel>& pixels() const { return pixels_; }

    // One pixel in design units; strokes and outlines are never thinner than this.
    float pixel() const { return kGrid / static_cast<float>(size_); }

    // Below 32 pixels detail lines would smear into grey, so motifs leave them out.
    bool detailed() const { return size_ >= 32; }

    // The address is what tells paint_ to draw; clear passes null to make it erase.
    void fill(const Shape& shape, const Paint& paint) { paint_(shape, &paint); }
    void fill(const Shape& shape, Colour c) { fill(shape, solid(c)); }
    void clear(const Shape& shape) { paint_(shape, nullptr); }

    // The soft dark rim that keeps a light shape readable on a light toolbar: the shape in the
    // rim colour, the fill inset by one design unit (one pixel of the 32 × 32 image) on top.
    void fillOutlined(const Shape& shape, const Paint& paint, Colour rim) {
        // The rim colour fills the whole shape first and the paint then covers all but its border.
        // In the reverse order the rim would hide the paint.
        fill(shape, rim);
        fill(inset(shape, outlineWidth()), paint);
    }

    // One design unit, but at least a whole pixel. At 128 a pixel is 0.25 units, so the rim is 1
    // unit or 4 pixels wide; at 16 a pixel is 2 units, so the rim widens to 2.
    float outlineWidth() const { return std::max(1.0f, pixel()); }

private:
    // 4 × 4 samples per pixel, each antialiased over its own width, so features thinner than
    // a pixel still get their true share of coverage.
    void paint_(const Shape& shape, const Paint* paint) {
        constexpr int kSub = 4;
        const float scale = kGrid / static_cast<float>(size_);
        // The width of one sample in design units, the unit in which shapes report distance: 0.25
        // at size 32 and 0.5 at size 16.
        const float sampleWidth = scale / kSub;
        for (int y = 0; y < size_; ++y) {
            for (int x = 0; x < size_; ++x) {
                float coverage = 0;
                for (int sy = 0; sy < kSub; ++sy) {
                    for (int sx = 0; sx < kSub; ++sx) {
                        // Samples sit in the middle of their cells, so they are spread evenly
                        // around the pixel centre. At size 32 the first pixel is sampled at 0.125,
                        // 0.375, 0.625 and 0.875 in each direction.
                        const Vec2 p{(static_cast<float>(x) + (sx + 0.5f) / kSub) * scale,
                                     (static_cast<float>(y) + (sy + 0.5f) / kSub) * scale};
                        // A linear ramp across one sample: an edge right through the sample counts
                        // 0.5, half a sample width inside counts 1 and half a width outside counts
                        // 0.
                        coverage += std::clamp(0.5f - shape(p) / sampleWidth, 0.0f, 1.0f);
                    }
                }
                coverage /= kSub * kSub;
                if (coverage <= 0) {
                    continue;
                }
                Pixel& dst = pixels_[static_cast<std::size_t>(y * size_ + x)];
                if (paint == nullptr) {
                    // Erasing scales colour and alpha alike, which keeps the pixel premultiplied.
                    // Half coverage leaves half of what was there.
                    dst.r *= 1 - coverage;
                    dst.g *= 1 - coverage;
                    dst.b *= 1 - coverage;
                    dst.a *= 1 - coverage;
                    continue;
                }
                const Vec2 centre{(static_cast<float>(x) + 0.5f) * scale,
                                  (static_cast<float>(y) + 0.5f) * scale};
                // The colour is taken once, at the pixel centre; only coverage is supersampled.
                const Colour c = paint->at(centre);
                const float a = c.a * coverage;
                // Source-over on premultiplied values. An opaque paint covering half a pixel that
                // is already opaque white gives half its own colour plus 0.5 in each channel, and
                // the alpha stays 1.
                dst.r = c.r * a + dst.r * (1 - a);
                dst.g = c.g * a + dst.g * (1 - a);
                dst.b = c.b * a + dst.b * (1 - a);
                dst.a = a + dst.a * (1 - a);
            }
        }
    }

    int size_;
    std::vector<Pixel> pixels_;
};

// The palette shared by the whole set.
namespace palette {
// Top and Bottom are usually the two ends of one gradient, and Rim the colour laid under it by
// fillOutlined. Colours are shared between motifs: changing kBlueTop alters the save, export and
// project file icons together.
constexpr Colour kPaperTop = rgb(0xFFFFFF);
constexpr Colour kPaperBottom = rgb(0xE6EBF1);
constexpr Colour kPaperRim = rgb(0x7B8898);
constexpr Colour kFoldTop = rgb(0xF4F7FA);
constexpr Colour kFoldBottom = rgb(0xC9D3DE);

constexpr Colour kFolderFrontTop = rgb(0xFFD36B);
constexpr Colour kFolderFrontBottom = rgb(0xF2AE3A);
constexpr Colour kFolderBackTop = rgb(0xE9AE45);
constexpr Colour kFolderBackBottom = rgb(0xD38F24);
constexpr Colour kFolderRim = rgb(0xA8701A);

constexpr Colour kBlueTop = rgb(0x4C93F0);
constexpr Colour kBlueBottom = rgb(0x2A62C2);
constexpr Colour kBlueRim = rgb(0x1C4690);

constexpr Colour kMetalTop = rgb(0xE8EDF2);
constexpr Colour kMetalBottom = rgb(0xB4BFCB);
constexpr Colour kMetalRim = rgb(0x6F7C8A);

constexpr Colour kGreenTop = rgb(0x5FD47D);
constexpr Colour kGreenBottom = rgb(0x2B9E4B);
constexpr Colour kGreenRim = rgb(0x1B7436);

constexpr Colour kRedTop = rgb(0xFF7468);
constexpr Colour kRedBottom = rgb(0xD8392E);
constexpr Colour kRedRim = rgb(0x9C241C);

constexpr Colour kDiscTop = rgb(0xD7E2F1);
constexpr Colour kDiscTopDark = rgb(0xAFC3DE);
constexpr Colour kDiscSideTop = rgb(0x7A98C4);
constexpr Colour kDiscSideBottom = rgb(0x587AAA);
constexpr Colour kDiscRim = rgb(0x3D5886);

constexpr Colour kBezelTop = rgb(0x4B5564);
constexpr Colour kBezelBottom = rgb(0x2C333D);
constexpr Colour kBezelRim = rgb(0x1C2128);
constexpr Colour kScreenTop = rgb(0x78BBFF);
constexpr Colour kScreenBottom = rgb(0x2F6FD0);

constexpr Colour kCartonTop = rgb(0xE2AE72);
constexpr Colour kCartonBottom = rgb(0xC08650);
constexpr Colour kCartonInside = rgb(0x8E6034);
constexpr Colour kCartonRim = rgb(0x85562A);
constexpr Colour kSky = rgb(0x8CC8FF);
constexpr Colour kHill = rgb(0x4DB86A);

constexpr Colour kTileTop = rgb(0xFBFCFE);
constexpr Colour kTileBottom = rgb(0xDCE5F1);
constexpr Colour kTileRim = rgb(0x9AA8BA);
constexpr Colour kInk = rgb(0x27313F);
constexpr Colour kWhite = rgb(0xFFFFFF);
}  // namespace palette

using namespace palette;

// span runs from tip to tip and thickness is the width of an arm. A span of 24 and a thickness of
// 8 around (16, 16) give arms from 4 to 28 that are 12 to 20 wide.
Shape plusShape(Vec2 centre, float span, float thickness, float radius) {
    const float h = span / 2;
    const float t = thickness / 2;
    return unite(box(centre.x - h, centre.y - t, centre.x + h, centre.y + t, radius),
                 box(centre.x - t, centre.y - h, centre.x + t, centre.y + h, radius));
}

void drawPlus(Canvas& c, Vec2 centre, float span, float thickness) {
    // The radius is a quarter of the thickness, capped at 1.5. Both callers, with 8 and 6, end up
    // at 1.5, the value drawSeries also passes when it clears the space around its badge.
    const Shape plus = plusShape(centre, span, thickness, std::min(1.5f, thickness / 4));
    c.fillOutlined(plus,
                   vertical(kGreenTop, kGreenBottom, centre.y - span / 2, centre.y + span / 2),
                   kGreenRim);
}

void drawNew(Canvas& c) {
    const float fold = 8;
    // The points lie 1 unit inside the wanted outline, because rounded grows them by 1: the
    // sheet's outer edges come out at 6 and 26 across and 2 and 30 down.
    const Shape sheet =
        rounded(polygon({{7, 3}, {25 - fold, 3}, {25, 3 + fold}, {25, 29}, {7, 29}}), 1);
    c.fillOutlined(sheet, vertical(kPaperTop, kPaperBottom, 2, 30), kPaperRim);
    const Shape corner =
        rounded(polygon({{25 - fold, 3}, {25 - fold, 3 + fold}, {25, 3 + fold}}), 1);
    // The gradient runs along the cut edge from its upper end to its middle, (17, 3) to (21, 7);
    // further on, Paint::at holds the darker colour.
    c.fillOutlined(corner,
                   Paint{kFoldTop, kFoldBottom, {25 - fold, 3}, {25 - fold / 2, 3 + fold / 2}},
                   kPaperRim);
}

// Painted from back to front: the front panel begins at y = 13 and goes on last, so only the top
// of the sheet, which starts near 9, shows above it.
void drawOpen(Canvas& c) {
    const Shape back =
        rounded(polygon({{3, 6}, {11, 6}, {13.5f, 8.5f}, {27, 8.5f}, {27, 27}, {3, 27}}), 1.5f);
    c.fillOutlined(back, vertical(kFolderBackTop, kFolderBackBottom, 5, 27), kFolderRim);
    const Shape sheet = rotated(box(7, 9, 25, 24, 0.5f), {16, 16}, -4);
    c.fillOutlined(sheet, vertical(kPaperTop, kPaperBottom, 9, 24), kPaperRim);
    const Shape front =
        rounded(polygon({{8.5f, 14.5f}, {29.5f, 14.5f}, {25.5f, 27.5f}, {3.5f, 27.5f}}), 1.5f);
    c.fillOutlined(front, vertical(kFolderFrontTop, kFolderFrontBottom, 13, 29), kFolderRim);
}

void drawSave(Canvas& c) {
    // Outer edges stay on even grid units so they fall on whole pixels at 16 as well.
    const Shape body = rounded(polygon({{5, 5}, {24, 5}, {27, 8}, {27, 27}, {5, 27}}), 1);
    c.fillOutlined(body, vertical(kBlueTop, kBlueBottom, 4, 28), kBlueRim);
    const Shape shutter = box(10, 4, 22, 13, 1);
    c.fillOutlined(shutter, vertical(kMetalTop, kMetalBottom, 4, 13), kMetalRim);
    c.fill(box(17, 6, 19, 11, 0.5f), vertical(kBlueBottom, kBlueRim, 6, 11));
    const Shape label = box(8, 16, 24, 28, 1);
    c.fillOutlined(label, vertical(kPaperTop, kPaperBottom, 16, 28), kBlueRim);
    // The two rules are 1 unit tall, a full pixel at 32 but only half a pixel at 16.
    if (c.detailed()) {
        const Colour line = rgb(0xB9C6D6);
        c.fill(box(11, 20, 21, 21), line);
        c.fill(box(11, 23, 21, 24), line);
    }
}

void drawNewFrame(Canvas& c) {
    drawPlus(c, {16, 16}, 24, 8);
}

void drawRemoveFrame(Canvas& c) {
    // The same box as the horizontal arm of the plus in drawNewFrame, so the two toolbar icons
    // match in size and weight.
    const Shape minus = box(4, 12, 28, 20, 1.5f);
    c.fillOutlined(minus, vertical(kRedTop, kRedBottom, 11, 21), kRedRim);
}

void drawSeries(Canvas& c) {
    const float cx = 13;
    const float rx = 11;
    const float ry = 4.5f;
    const float thickness = 3.5f;
    // Lowest disc first, so that each higher one overlaps the disc below it. The step of 5 against
    // a thickness of 3.5 leaves part of the lower disc visible.
    const std::array<float, 3> tops = {17, 12, 7};
    for (float top : tops) {
        const float bottom = top + thickness;
        // The wall is the lower ellipse plus a box up to the top line. It is united with the upper
        // ellipse before outlining, so one rim runs around the whole drum and none crosses it.
        const Shape side = unite(ellipse({cx, bottom}, rx, ry), box(cx - rx, top, cx + rx, bottom));
        c.fillOutlined(unite(side, ellipse({cx, top}, rx, ry)),
                       vertical(kDiscSideTop, kDiscSideBottom, top, bottom + ry), kDiscRim);
        // The face is inset by the rim's width, so it does not paint over the rim just drawn.
        const Shape face = inset(ellipse({cx, top}, rx, ry), c.outlineWidth());
        c.fill(face, Paint{kDiscTop, kDiscTopDark, {cx - rx, top - ry}, {cx + rx, top + ry}});
        if (c.detailed()) {
            // A thin ring around the hole: the small ellipse grown by half a unit, with the
            // ellipse itself cut out.
            c.fill(subtract(inset(ellipse({cx, top}, rx * 0.35f, ry * 0.35f), -0.5f),
                            ellipse({cx, top}, rx * 0.35f, ry * 0.35f)),
                   rgb(0x8FA6C7));
        }
    }
    const Vec2 badge{23, 23};
    const float span = 16;
    // Erases a plus 1.5 units larger than the badge, leaving a transparent gap that works on any
    // toolbar colour. It has to come after the discs, which it cuts, and before the badge, which
    // it would otherwise remove.
    c.clear(inset(plusShape(badge, span, 6, 1.5f), -1.5f));
    drawPlus(c, badge, span, 6);
}

void drawPreview(Canvas& c) {
    // The stand reaches up to y = 20 and the bezel, painted later, down to 22, so no gap can open
    // between them.
    c.fillOutlined(box(12, 20, 20, 27), vertical(kMetalBottom, kMetalRim, 20, 27), kMetalRim);
    c.fillOutlined(box(8, 26, 24, 30, 1.5f), vertical(kMetalTop, kMetalBottom, 26, 30), kMetalRim);
    const Shape bezel = box(2, 4, 30, 22, 2);
    c.fillOutlined(bezel, vertical(kBezelTop, kBezelBottom, 4, 22), kBezelRim);
    const Shape screen = box(4, 6, 28, 20, 0.5f);
    c.fill(screen, vertical(kScreenTop, kScreenBottom, 6, 20));
    if (c.detailed()) {
        // The slanted highlight runs past the screen's lower edge, to 21 against 20, so it is cut
        // to the screen to keep it off the bezel.
        c.fill(intersect(screen, polygon({{4, 6}, {20, 6}, {9, 21}, {4, 21}})),
               rgb(0xFFFFFF, 0.12f));
    }
    c.fill(rounded(polygon({{13.5f, 9}, {20.5f, 13}, {13.5f, 17}}), 0.6f), kWhite);
}

void drawPictureCard(Canvas& c, Vec2 centre, float w, float h, float degrees) {
    const Shape card =
        rotated(box(centre.x - w / 2, centre.y - h / 2, centre.x + w / 2, centre.y + h / 2, 0.8f),
                centre, degrees);
    c.fillOutlined(card, vertical(kPaperTop, kPaperBottom, centre.y - h / 2, centre.y + h / 2),
                   kPaperRim);
    // Leaves 1 unit of white paper between the rim and the photo at any size. For the 11 × 9 cards
    // of drawExport the photo is 7 × 5 at size 32 and shrinks to 5 × 3 at 16, where the rim is 2
    // units wide.
    const float m = 1.0f + c.outlineWidth();
    const Shape photo = rotated(
        box(centre.x - w / 2 + m, centre.y - h / 2 + m, centre.x + w / 2 - m, centre.y + h / 2 - m),
        centre, degrees);
    c.fill(photo, vertical(kSky, rgb(0xCFE7FF), centre.y - h / 2, centre.y + h / 2));
    // Uses the same centre and angle as the card and the photo, so the three stay aligned when
    // turned. The ellipse reaches below the photo, and the intersection trims it to a hill.
    const Shape hill = rotated(
        ellipse({centre.x - w * 0.1f, centre.y + h * 0.55f}, w * 0.55f, h * 0.5f), centre, degrees);
    c.fill(intersect(photo, hill), kHill);
}

void drawExport(Canvas& c) {
    const Shape opening = polygon({{4, 18}, {7.5f, 14}, {24.5f, 14}, {28, 18}});
    c.fillOutlined(rounded(opening, 0.5f), vertical(kCartonInside, kCartonBottom, 14, 18),
                   kCartonRim);
    drawPictureCard(c, {8.5f, 11}, 11, 9, -16);
    drawPictureCard(c, {23.5f, 11}, 11, 9, 16);
    const Shape arrow = rounded(
        polygon({{14, 1.5f}, {18, 1.5f}, {18, 11}, {22, 11}, {16, 19}, {10, 11}, {14, 11}}), 0.7f);
    c.fillOutlined(arrow, vertical(kBlueTop, kBlueBottom, 1, 20), kBlueRim);
    // Painted last so that the arrow goes into the carton: its rounded tip reaches about 19.7,
    // while the front starts at 18.
    const Shape front = box(4, 18, 28, 30, 1);
    c.fillOutlined(front, vertical(kCartonTop, kCartonBottom, 18, 30), kCartonRim);
    if (c.detailed()) {
        c.fill(box(12, 18.5f, 20, 21.5f, 0.5f), rgb(0xF2D3A8));
    }
}

void drawApplication(Canvas& c) {
    c.fillOutlined(box(2, 2, 30, 30, 6), vertical(kTileTop, kTileBottom, 2, 30), kTileRim);
    c.fill(ellipse({15, 26.5f}, 7, 1.3f), rgb(0x27313F, 0.16f));
    // Small sizes get relatively bolder limbs, or the figure dissolves into grey.
    const float w = std::max(1.2f, 0.8f * c.pixel());
    const Vec2 shoulder{16, 13.5f};
    const Vec2 hip{15.5f, 19};
    // Each limb is a joint, a bend and an end. The two capsules built from it share the bend, and
    // their round ends close the corner there.
    const std::array<std::array<Vec2, 3>, 4> limbs = {{
        {shoulder, {20.5f, 12}, {23, 7.5f}},   // waving arm
        {shoulder, {12, 16.5f}, {9, 19}},      // swinging arm
        {hip, {19, 22.5f}, {20, 26.5f}},       // leading leg
        {hip, {12.5f, 22.5f}, {9.5f, 25.5f}},  // trailing leg
    }};
    // The figure is gathered into one shape and filled once, so overlapping limbs leave no
    // antialiased seams.
    Shape figure = capsule({16, 12}, hip, w);
    for (const auto& limb : limbs) {
        figure = unite(figure, unite(capsule(limb[0], limb[1], w), capsule(limb[1], limb[2], w)));
    }
    const Vec2 head{16, 8};
    const float headRadius = 3;
    // The head is a ring w wide to either side of its radius, from 1.8 to 4.2 units for w = 1.2. w
    // must stay below headRadius, or the hole disappears.
    figure = unite(figure, subtract(circle(head, headRadius + w), circle(head, headRadius - w)));
    c.fill(figure, kInk);
}

// A project file as Explorer shows it: a sheet with a folded corner, as "new" draws it, with the
// figure in a pose of its own on it, so it tells apart from the program's tile at a glance.
void drawProjectFile(Canvas& c) {
    const float fold = 8;
    const Shape sheet =
        rounded(polygon({{6, 2}, {26 - fold, 2}, {26, 2 + fold}, {26, 30}, {6, 30}}), 1);
    c.fillOutlined(sheet, vertical(kPaperTop, kPaperBottom, 1, 31), kPaperRim);
    const Shape corner =
        rounded(polygon({{26 - fold, 2}, {26 - fold, 2 + fold}, {26, 2 + fold}}), 1);
    c.fillOutlined(corner,
                   Paint{kFoldTop, kFoldBottom, {26 - fold, 2}, {26 - fold / 2, 2 + fold / 2}},
                   kPaperRim);
    // A blue band along the foot, as file types of a program often carry its colour.
    const float edge = c.outlineWidth();
    // Held back by the rim's width at the sides and foot, so the sheet's rim stays visible around
    // the band.
    c.fill(box(6 + edge, 25, 26 - edge, 30 - edge), vertical(kBlueTop, kBlueBottom, 25, 30));
    const float w = std::max(1.0f, 0.7f * c.pixel());
    const Vec2 shoulder{15, 14};
    const Vec2 hip{15, 19};
    const std::array<std::array<Vec2, 3>, 4> limbs = {{
        {shoulder, {11.5f, 12.5f}, {10, 9.5f}},  // raised arm
        {shoulder, {18.5f, 15.5f}, {20.5f, 13}},  // bent arm
        {hip, {12.5f, 21.5f}, {11, 24}},         // left leg
        {hip, {17.5f, 21.5f}, {19, 24}},         // right leg
    }};
    Shape figure = capsule({15, 12.5f}, hip, w);
    for (const auto& limb : limbs) {
        figure = unite(figure, unite(capsule(limb[0], limb[1], w), capsule(limb[1], limb[2], w)));
    }
    const Vec2 head{15, 9};
    const float headRadius = 2.5f;
    figure = unite(figure, subtract(circle(head, headRadius + w), circle(head, headRadius - w)));
    // Cuts the figure off where the band begins. The legs end at 24, so with w = 1 they just touch
    // 25, but at size 16 w is 1.4 and the feet would run into the blue.
    c.fill(intersect(figure, box(6, 2, 26, 25)), kInk);
}

struct IconSpec {
    const char* fileName;
    void (*draw)(Canvas&);
};

// The array size must match the number of entries: a larger one would leave a null draw pointer,
// which run calls without checking. The contact sheet takes its row count from the images, so a
// new entry here also gets its rows there.
constexpr std::array<IconSpec, 10> kIcons = {{
    {"new.ico", drawNew},
    {"open.ico", drawOpen},
    {"save.ico", drawSave},
    {"new_frame.ico", drawNewFrame},
    {"series.ico", drawSeries},
    {"remove_frame.ico", drawRemoveFrame},
    {"preview.ico", drawPreview},
    {"export.ico", drawExport},
    {"app.ico", drawApplication},
    {"kvr_file.ico", drawProjectFile},
}};

struct Rgba8 {
    std::uint8_t r, g, b, a;
};

// Clamps before rounding, since dividing by alpha can land slightly above 1 and a value over 255
// would wrap in the cast. 0.5 becomes 128.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Straight alpha, as icon files and the compositing in the contact sheet expect.
std::vector<Rgba8> toStraight(const Canvas& c) {
    std::vector<Rgba8> out;
    out.reserve(c.pixels().size());
    for (const Pixel& p : c.pixels()) {
        const std::uint8_t a = toByte(p.a);
        // Tests the rounded byte, not the float, so an alpha too faint for 8 bits also becomes a
        // clean zero pixel. This rules out the division by zero below, and encodeImage marks
        // exactly these pixels in its mask.
        if (a == 0) {
            out.push_back({0, 0, 0, 0});
            continue;
        }
        out.push_back({toByte(p.r / p.a), toByte(p.g / p.a), toByte(p.b / p.a), a});
    }
    return out;
}

// Icon files are little-endian, so the low byte goes first; putU32 likewise writes the low half
// first.
void putU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Builds one image of an icon file: a bitmap header without a file header, the colour rows, then a
// 1-bit transparency mask. px must hold size * size pixels, top row first.
std::vector<std::uint8_t> encodeImage(int size, const std::vector<Rgba8>& px) {
    const auto n = static_cast<std::uint32_t>(size);
    // Mask rows hold one bit per pixel, padded to whole 32-bit words: 4 bytes for 24 pixels, 8 for
    // 48 and 12 for 72.
    const std::uint32_t maskStride = (n + 31) / 32 * 4;
    const std::uint32_t imageBytes = n * n * 4 + maskStride * n;
    std::vector<std::uint8_t> out;
    putU32(out, 40);          // biSize
    putU32(out, n);           // biWidth
    putU32(out, n * 2);       // biHeight: colour rows plus mask rows
    putU16(out, 1);           // biPlanes
    putU16(out, 32);          // biBitCount
    putU32(out, 0);           // biCompression: BI_RGB
    putU32(out, imageBytes);  // biSizeImage
    putU32(out, 0);           // biXPelsPerMeter
    putU32(out, 0);           // biYPelsPerMeter
    putU32(out, 0);           // biClrUsed
    putU32(out, 0);           // biClrImportant
    // A positive height means that rows are stored bottom up, so both loops run from the last row
    // to the first. Colour bytes go out as blue, green, red, alpha.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Rgba8 p = px[static_cast<std::size_t>(y * size + x)];
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < size; ++x) {
            if (px[static_cast<std::size_t>(y * size + x)].a == 0) {
                // A set bit means transparent, and the leftmost pixel takes the highest bit: x =
                // 10 sets 0x20 in byte 1.
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Expects one image per entry of kIconSizes, in that order. Writes the header, then a 16-byte
// directory entry per image, then the images themselves.
std::vector<std::uint8_t> encodeIco(const std::vector<std::vector<Rgba8>>& images) {
    std::vector<std::uint8_t> out;
    putU16(out, 0);  // reserved
    putU16(out, 1);  // type: icon
    putU16(out, static_cast<std::uint32_t>(kIconSizes.size()));
    std::vector<std::vector<std::uint8_t>> encoded;
    // Encoded ahead of the directory, whose entries need each image's length and position.
    for (std::size_t i = 0; i < kIconSizes.size(); ++i) {
        encoded.push_back(encodeImage(kIconSizes[i], images[i]));
    }
    // The first image follows the 6-byte header and eight 16-byte entries, at 134. The 128-pixel
    // image takes 40 + 65536 + 2048 = 67624 bytes, so the second starts at 67758. The images must
    // be appended in the same order, or the offsets point at the wrong ones.
    auto offset = static_cast<std::uint32_t>(6 + 16 * kIconSizes.size());
    for (std::size_t i = 0; i < kIconSizes.size(); ++i) {
        // The directory has a single byte for each dimension, and the format reads 0 as 256.
        const auto size = static_cast<std::uint8_t>(kIconSizes[i]);
        out.insert(out.end(), {size, size, 0, 0});  // width, height, colour count, reserved
        putU16(out, 1);                             // planes
        putU16(out, 32);                            // bit count
        putU32(out, static_cast<std::uint32_t>(encoded[i].size()));
        putU32(out, offset);
        offset += static_cast<std::uint32_t>(encoded[i].size());
    }
    for (const auto& e : encoded) {
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// The toolbar shows the 128-pixel image scaled to 32, so the sheet shows that too.
std::vector<Rgba8> boxDownscale(const std::vector<Rgba8>& src, int srcSize, int factor) {
    // srcSize should be a multiple of factor; left-over rows and columns would be dropped.
    const int n = srcSize / factor;
    std::vector<Rgba8> out(static_cast<std::size_t>(n * n));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < factor; ++sy) {
                for (int sx = 0; sx < factor; ++sx) {
                    const Rgba8 p = src[static_cast<std::size_t>((y * factor + sy) * srcSize +
                                                                 x * factor + sx)];
                    // Colours are weighted by alpha, because transparent pixels are stored as
                    // black and would otherwise darken the edges.
                    const float pa = static_cast<float>(p.a) / 255.0f;
                    r += static_cast<float>(p.r) / 255.0f * pa;
                    g += static_cast<float>(p.g) / 255.0f * pa;
                    b += static_cast<float>(p.b) / 255.0f * pa;
                    a += pa;
                }
            }
            const float k = static_cast<float>(factor * factor);
            Rgba8& d = out[static_cast<std::size_t>(y * n + x)];
            if (a <= 0) {
                d = {0, 0, 0, 0};
                continue;
            }
            // Colour is divided by the summed alpha but alpha by the number of pixels. One opaque
            // white pixel among three transparent ones, with factor 2, stays white and gets alpha
            // 64.
            d = {toByte(r / a), toByte(g / a), toByte(b / a), toByte(a / k)};
        }
    }
    return out;
}

// An opaque RGB picture onto which icons are composited. Nothing is clipped, so callers must keep
// their rectangles within the width and height given at construction.
class Sheet {
public:
    Sheet(int width, int height) : width_(width), height_(height), rgb_(width * height * 3, 0) {}

    void fill(int x0, int y0, int w, int h, Colour c) {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                set(x, y, toByte(c.r), toByte(c.g), toByte(c.b));
            }
        }
    }

    void blend(int x0, int y0, const std::vector<Rgba8>& px, int size, int zoom) {
        for (int y = 0; y < size * zoom; ++y) {
            for (int x = 0; x < size * zoom; ++x) {
                // The integer divisions repeat each source pixel zoom times both ways, so
                // magnified icons show hard-edged pixels rather than a smoothed picture.
                const Rgba8 p = px[static_cast<std::size_t>((y / zoom) * size + x / zoom)];
                const std::size_t i = index(x0 + x, y0 + y);
                const int a = p.a;
                for (int ch = 0; ch < 3; ++ch) {
                    const int s = ch == 0 ? p.r : ch == 1 ? p.g : p.b;
                    // Straight-alpha blending in whole numbers over an opaque background. Black at
                    // alpha 128 over 239 gives 239 * 127 / 255 = 119.
                    rgb_[i + ch] =
                        static_cast<std::uint8_t>((s * a + rgb_[i + ch] * (255 - a)) / 255);
                }
            }
        }
    }

    bool write(const std::filesystem::path& path) const {
        std::ofstream f(path, std::ios::binary);
        // A binary PPM: a short text header, then three bytes per pixel from the top row down. If
        // the file could not be opened, these writes do nothing and the result is false.
        f << "P6\n" << width_ << ' ' << height_ << "\n255\n";
        f.write(reinterpret_cast<const char*>(rgb_.data()),
                static_cast<std::streamsize>(rgb_.size()));
        return static_cast<bool>(f);
    }

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>((y * width_ + x) * 3); }
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const std::size_t i = index(x, y);
        rgb_[i] = r;
        rgb_[i + 1] = g;
        rgb_[i + 2] = b;
    }

    int width_;
    int height_;
    std::vector<std::uint8_t> rgb_;
};

// Rows: one per icon, on a light and then on a dark toolbar. Columns: every size, then the
// 128-pixel image scaled to 32, then that, 32 and 16 magnified four times to judge pixels.
bool writeSheet(const std::filesystem::path& path,
                const std::vector<std::vector<std::vector<Rgba8>>>& icons) {
    constexpr int kGap = 8;
    constexpr int kRow = 128 + kGap;
    int columnsWidth = kGap;
    for (int s : kIconSizes) {
        columnsWidth += s + kGap;
    }
    // The eight sizes and their gaps take 552 pixels, the scaled toolbar image 40 and the three
    // magnified columns 136 each: 1000 in all. With ten icons a band is 10 * 136 + 8 = 1368 high,
    // and there are two bands.
    const int width = columnsWidth + (32 + kGap) + 3 * (128 + kGap);
    const int band = static_cast<int>(icons.size()) * kRow + kGap;
    Sheet sheet(width, band * 2);
    const std::array<Colour, 2> backgrounds = {rgb(0xEFEFEF), rgb(0x2B2B2B)};
    for (std::size_t b = 0; b < backgrounds.size(); ++b) {
        const int top = static_cast<int>(b) * band;
        sheet.fill(0, top, width, band, backgrounds[b]);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const int y = top + kGap + static_cast<int>(i) * kRow;
            int x = kGap;
            for (std::size_t s = 0; s < kIconSizes.size(); ++s) {
                sheet.blend(x, y, icons[i][s], kIconSizes[s], 1);
                x += kIconSizes[s] + kGap;
            }
            // Positions 0, 5 and 7 are the 128, 32 and 16 pixel images, so reordering kIconSizes
            // means changing the indices and sizes here too.
            const auto toolbar = boxDownscale(icons[i][0], 128, 4);
            sheet.blend(x, y, toolbar, 32, 1);
            x += 32 + kGap;
            sheet.blend(x, y, toolbar, 32, 4);
            x += 128 + kGap;
            sheet.blend(x, y, icons[i][5], 32, 4);
            x += 128 + kGap;
            sheet.blend(x, y, icons[i][7], 16, 4);
        }
    }
    return sheet.write(path);
}

// PNG stores its numbers with the high byte first, the opposite of putU32.
void putU32BigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

// Writes the length, the type, the data and a checksum. type must have at least four characters;
// exactly four are copied.
void putPngChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
    putU32BigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so the place where the type
    // starts is noted after the length has been written.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putU32BigEndian(out, static_cast<std::uint32_t>(crc32(0, out.data() + typeAt,
                                                          static_cast<uInt>(data.size() + 4))));
}

// 8-bit RGBA with straight alpha, each row unfiltered, compressed by zlib.
std::vector<std::uint8_t> encodePng(const std::vector<Rgba8>& pixels, int size) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        // Every row begins with its own filter byte, so a 16-pixel image has 16 * (1 + 64) = 1040
        // raw bytes.
        raw.push_back(0);  // filter: none
        for (int x = 0; x < size; ++x) {
            const Rgba8& p = pixels[static_cast<std::size_t>(y * size + x)];
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    // packedSize goes into compress2 as the room available, here zlib's worst case, and comes back
    // as the length used; the buffer is then cut to that length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        // An empty result stands for failure, and writeThemeIcons checks for it before reporting
        // success.
        return {};
    }
    packed.resize(packedSize);

    std::vector<std::uint8_t> header;
    putU32BigEndian(header, static_cast<std::uint32_t>(size));  // width
    putU32BigEndian(header, static_cast<std::uint32_t>(size));  // height
    header.push_back(8);                                        // bits per channel
    header.push_back(6);                                        // colour type: RGBA
    header.push_back(0);                                        // compression: deflate
    header.push_back(0);                                        // filter method
    header.push_back(0);                                        // no interlace

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putPngChunk(out, "IHDR", header);
    putPngChunk(out, "IDAT", packed);
    putPngChunk(out, "IEND", {});
    return out;
}

// Renders the application motif afresh for each theme size instead of scaling one picture. Returns
// an exit code and stops at the first failure, leaving the files already written in place.
int writeThemeIcons(const std::filesystem::path& themeDir) {
    for (int size : kThemeSizes) {
        Canvas canvas(size);
        drawApplication(canvas);
        const std::vector<std::uint8_t> bytes = encodePng(toStraight(canvas), size);
        const std::filesystem::path folder =
            themeDir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code ec;
        // The error code is not examined: if the folder is missing, opening the file below fails
        // and is reported there.
        std::filesystem::create_directories(folder, ec);
        std::ofstream f(folder / "kelvaro.png", std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        if (bytes.empty() || !f) {
            std::cerr << "cannot write " << (folder / "kelvaro.png") << '\n';
            return 1;
        }
    }
    return 0;
}

// Returns the process exit code: 0 when everything was written, 1 when a file could not be, 2 for
// a wrong command line.
int run(int argc, char** argv) {
    // Has to come before the argument count check, which rejects argc == 3.
    if (argc == 3 && std::string_view(argv[1]) == "--png") {
        return writeThemeIcons(argv[2]);
    }
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: " << argv[0] << " <output folder> [--sheet <file.ppm>]\n"
                  << "       " << argv[0] << " --png <icon theme folder>\n";
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    // Stays empty unless --sheet is given, and that is how the end of the function knows whether
    // to write one.
    std::filesystem::path sheetPath;
    if (argc == 4) {
        if (std::string_view(argv[2]) != "--sheet") {
            std::cerr << "unknown option " << argv[2] << '\n';
            return 2;
        }
        sheetPath = argv[3];
    }
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    // Indexed by icon, then by size, then by pixel, in the orders of kIcons and kIconSizes.
    // writeSheet relies on that layout.
    std::vector<std::vector<std::vector<Rgba8>>> all;
    for (const IconSpec& icon : kIcons) {
        std::vector<std::vector<Rgba8>> images;
        for (int size : kIconSizes) {
            Canvas canvas(size);
            icon.draw(canvas);
            images.push_back(toStraight(canvas));
        }
        const std::vector<std::uint8_t> bytes = encodeIco(images);
        std::ofstream f(outDir / icon.fileName, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        if (!f) {
            std::cerr << "cannot write " << (outDir / icon.fileName) << '\n';
            return 1;
        }
        // Moved only after encodeIco has read the images, since the vector is left without them.
        all.push_back(std::move(images));
    }
    if (!sheetPath.empty() && !writeSheet(sheetPath, all)) {
        std::cerr << "cannot write " << sheetPath << '\n';
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace kelvaro

int main(int argc, char** argv) {
    return kelvaro::run(argc, argv);
}
