#include "render/export_images.h"

#include <new>

#include "platform/files.h"
#include "platform/platform.h"
#include "raster/bmp.h"
#include "raster/draw.h"
#include "render/draw_frame.h"

namespace kelvaro {

namespace {

constexpr int kProgressFrom = 10;

void writeImage(const ImageTable& images, ImageHandle handle, const std::string& path,
                ExportReport& report) {
    const Image* image = images.get(handle);
    std::optional<files::Error> error;
    if (image == nullptr) {
        error = files::Error{0, "Bild konnte nicht erzeugt werden"};
    } else {
        try {
            error = files::replaceFile(path, encodeBmp(*image));
        } catch (const std::bad_alloc&) {
            error = files::Error{0, "Nicht genug Arbeitsspeicher"};
        }
    }
    if (error) {
        if (report.failed.empty())
            report.firstReason = error->reason;
        report.failed.push_back(path);
    } else {
        report.written += 1;
    }
}

}  // namespace

std::string exportFileName(const std::string& base, int position, char side) {
    return base + std::to_string(position) + side + ".bmp";
}

ImageHandle mirrorImage(ImageTable& images, ImageHandle source) {
    const Image* image = images.get(source);
    if (image == nullptr)
        return kNoImage;
    try {
        return images.adopt(mirrorLeftRight(*image));
    } catch (const std::bad_alloc&) {
        return kNoImage;
    }
}

ExportReport exportImagesTo(Document& doc, const std::string& base) {
    ExportReport report;
    const int count = doc.frames.size();
    const bool showProgress = count >= kProgressFrom;
    if (showProgress)
        platform::beginProgress("Bilder exportieren", "Bilder werden exportiert …", count);
    doc.frames.reset();
    int position = 0;
    while (doc.frames.next()) {
        const ImageHandle drawn = renderPicture(doc.images, doc.frames.current().bones);
        writeImage(doc.images, drawn, exportFileName(base, position, 'l'), report);
        const ImageHandle mirrored = mirrorImage(doc.images, drawn);
        writeImage(doc.images, mirrored, exportFileName(base, position, 'r'), report);
        if (doc.images.isLive(drawn))
            doc.images.free(drawn);
        if (doc.images.isLive(mirrored))
            doc.images.free(mirrored);
        ++position;
        if (showProgress && !platform::progressStep(position)) {
            report.cancelled = true;
            break;
        }
    }
    if (showProgress)
        platform::endProgress();
    doc.frames.select(stripSelectedIndex(doc.strip.get()));
    return report;
}

void exportImages(Document& doc) {
    if (doc.frames.empty())
        return;
    const std::string base = platform::saveFileDialog("Bilder exportieren", FileFilter{});
    if (base.empty())
        return;
    const ExportReport report = exportImagesTo(doc, base);
    if (!report.failed.empty()) {
        const std::size_t failures = report.failed.size();
        platform::showError("Bilder exportieren",
                            (failures == 1 ? std::string("1 Datei konnte")
                                           : std::to_string(failures) + " Dateien konnten") +
                                " nicht geschrieben werden, zuerst „" + report.failed.front() +
                                "“:\n" + report.firstReason);
    }
}

}  // namespace kelvaro
