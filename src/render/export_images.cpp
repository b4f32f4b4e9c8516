#include "render/export_images.h"

#include <algorithm>
#include <new>
#include <optional>

#include "messages/file_errors.h"
#include "platform/files.h"
#include "raster/bmp.h"
#include "raster/mirror.h"
#include "render/draw_frame.h"

namespace kelvaro {

namespace {

void encodeBmpPicture(const Image& picture, std::vector<std::uint8_t>& out) {
    encodeBmp(picture, out);
}

void encodeMirroredBmpPicture(const Image& picture, std::vector<std::uint8_t>& out) {
    encodeBmp(picture, out, BmpColumns::Mirrored);
}

// One picture, its mirror (for formats other than BMP) and one file's bytes, kept from frame to
// frame: an export of a long animation would otherwise hand four fresh buffers per frame to the
// allocator and fault their pages in again each time.
struct ExportBuffers {
    Image picture;
    Image mirrored;
    std::vector<std::uint8_t> bytes;
};

// Returns whether the file was written.
bool recordResult(const std::optional<std::string>& failure, const std::string& path,
                  ExportReport& report) {
    if (!failure) {
        report.written += 1;
        return true;
    }
    if (report.failed.empty())
        report.firstReason = *failure;
    report.failed.push_back(path);
    return false;
}

// Returns whether the file was written.
bool writePicture(const Image* picture, const std::string& path, PictureEncoder encode,
                  std::vector<std::uint8_t>& bytes, ExportReport& report) {
    std::optional<std::string> failure;
    if (picture == nullptr) {
        failure = "Bild konnte nicht erzeugt werden";
    } else {
        std::optional<files::Error> error;
        try {
            encode(*picture, bytes);
            error = files::replaceFile(path, bytes, files::FolderSync::ByCaller);
        } catch (const std::bad_alloc&) {
            error = files::Error{files::ErrorKind::OutOfMemory, path, {}};
        }
        if (error)
            failure = files::describe(*error);
    }
    return recordResult(failure, path, report);
}

// Returns false when a file failed and the target asks to stop there.
bool exportFrame(Document& doc, const ExportTarget& target, int position, ExportBuffers& buffers,
                 ExportReport& report) {
    const PictureEncoder encode = target.encode != nullptr ? target.encode : encodeBmpPicture;
    // Drawn from the pose, not taken from the frame's picture: exact even while a drag has not
    // yet refreshed the frame.
    const Image* picture = nullptr;
    try {
        renderPicture(buffers.picture, doc.frames.at(position).bones);
        picture = &buffers.picture;
    } catch (const std::bad_alloc&) {
    }
    // Whether the walk goes on after a file.
    const auto goesOn = [&](bool written) { return written || !target.stopAtFirstFailure; };
    if (!goesOn(writePicture(picture, exportFileName(target.base, position, 'l', target.extension),
                             encode, buffers.bytes, report))) {
        return false;
    }
    const std::string mirroredName = exportFileName(target.base, position, 'r', target.extension);
    if (target.encode == nullptr) {
        // A BMP's rows are written reversed straight from the picture: no mirrored copy.
        return goesOn(
            writePicture(picture, mirroredName, encodeMirroredBmpPicture, buffers.bytes, report));
    }
    const Image* mirrored = nullptr;
    if (picture != nullptr) {
        try {
            mirrorLeftRight(*picture, buffers.mirrored);
            mirrored = &buffers.mirrored;
        } catch (const std::bad_alloc&) {
        }
    }
    return goesOn(writePicture(mirrored, mirroredName, encode, buffers.bytes, report));
}

}  // namespace

std::string exportFileName(const std::string& base, int position, char side,
                           const std::string& extension) {
    return base + std::to_string(position) + side + extension;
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

ExportReport exportPictures(Document& doc, const ExportTarget& target,
                            const ExportProgress& progress) {
    ExportReport report;
    const int count = doc.frames.size();
    const int last = target.last < 0 ? count - 1 : std::min(target.last, count - 1);
    ExportBuffers buffers;
    for (int position = std::max(target.first, 0); position <= last; ++position) {
        if (!exportFrame(doc, target, position, buffers, report))
            break;
        if (progress && !progress(position - target.first + 1)) {
            report.cancelled = true;
            break;
        }
    }
    // Every file was synced before its rename; one sync of the folder makes all the renames
    // durable at once instead of one folder sync per file.
    if (report.written > 0)
        files::syncFolderOf(exportFileName(target.base, 0, 'l', target.extension));
    return report;
}

ExportReport exportImagesTo(Document& doc, const std::string& base, const ProgressSink& progress) {
    const ProgressRun run(progress, doc.frames.size());
    ExportTarget target;
    target.base = base;
    return exportPictures(doc, target, [&](int done) { return run.step(done); });
}

std::string exportFailureText(const ExportReport& report) {
    if (report.failed.empty())
        return {};
    const std::size_t failures = report.failed.size();
    return (failures == 1 ? std::string("1 Datei konnte")
                          : std::to_string(failures) + " Dateien konnten") +
           " nicht geschrieben werden, zuerst „" + report.failed.front() + "“:\n" +
           report.firstReason;
}

}  // namespace kelvaro
