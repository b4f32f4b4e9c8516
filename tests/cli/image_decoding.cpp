/*
 * Turns encoded bytes back into pixels through Qt, so tests can compare a writer's output with the
 * picture that went in. Both decoders copy the bytes into a QByteArray and share one conversion
 * from QImage to Image. A GIF is read frame by frame, its delays gathered beside the frames, while
 * a PNG is a single load.
 */
#include "image_decoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kelvaro::cli::testing {

namespace {

Image fromQImage(const QImage& decoded) {
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
    Image image(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        // Qt pads RGB888 rows to a multiple of four bytes, 37 pixels taking 112 bytes rather than
        // 111, so the pointer is fetched anew for each row.
        const uchar* from = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, from += 3)
            image.setPixel(x, y, kelvaro::rgb(from[0], from[1], from[2]));
    }
    return image;
}

QByteArray asQt(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The application extension that asks for endless looping: the name, then a sub-block of
// three bytes, 1 and a loop count of 0.
bool hasEndlessLoop(const std::vector<std::uint8_t>& bytes) {
    constexpr std::string_view kBlock = "NETSCAPE2.0\x03\x01\x00\x00";
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find(std::string_view(kBlock.data(), kBlock.size())) != std::string_view::npos;
}

}  // namespace

DecodedGif decodeGif(const std::vector<std::uint8_t>& bytes) {
    DecodedGif result;
    QByteArray data = asQt(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    // A failed read ends the loop, at the end as at damaged data, so a broken GIF shows as missing
    // frames.
    for (;;) {
        QImage frame;
        if (!reader.read(&frame))
            break;
        result.frames.push_back(fromQImage(frame));
        result.delaysMs.push_back(reader.nextImageDelay());
    }
    result.loopsForever = hasEndlessLoop(bytes);
    return result;
}

Image decodePng(const std::vector<std::uint8_t>& bytes) {
    QImage decoded;
    if (!decoded.loadFromData(asQt(bytes), "PNG"))
        return {};
    return fromQImage(decoded);
}

}  // namespace kelvaro::cli::testing
