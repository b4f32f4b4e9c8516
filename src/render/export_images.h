#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "frames/document.h"
#include "raster/image_table.h"

namespace kelvaro {

struct ExportReport {
    int written = 0;
    std::vector<std::string> failed;  // file names that could not be written
    std::string firstReason;
    bool cancelled = false;
};

// Writes every frame as "<base><position>l.bmp" and its mirror as "<base><position>r.bmp",
// reporting each frame to `progress`, which may stop the walk. Failures do not stop it; they are
// reported once at its end (exportFailureText).
[[nodiscard]] ExportReport exportImagesTo(Document& doc, const std::string& base,
                                          const ProgressSink& progress = {});

// Fills `out` with one picture's file bytes.
using PictureEncoder = void (*)(const Image& picture, std::vector<std::uint8_t>& out);

struct ExportTarget {
    std::string base;
    std::string extension = ".bmp";
    PictureEncoder encode = nullptr;  // BMP when none
    int first = 0;                    // positions, both included
    int last = -1;                    // -1: the last frame
    // The walk ends at the first file that cannot be written, drawing nothing after it (the
    // command line); otherwise every file is tried and the failures reported together.
    bool stopAtFirstFailure = false;
};

// Called after each frame with the number of frames done; false stops the walk (cancelled).
using ExportProgress = std::function<bool(int done)>;

// The walk for any picture format and range of frames. Each file is written safely on its own
// (a temporary, synced, then renamed); the folder is synced once at the end.
[[nodiscard]] ExportReport exportPictures(Document& doc, const ExportTarget& target,
                                          const ExportProgress& progress = {});

// The message shown when files could not be written, or "" when all were.
[[nodiscard]] std::string exportFailureText(const ExportReport& report);

[[nodiscard]] std::string exportFileName(const std::string& base, int position, char side,
                                         const std::string& extension = ".bmp");

// A left-right mirrored copy, or kNoImage when it cannot be made.
[[nodiscard]] ImageHandle mirrorImage(ImageTable& images, ImageHandle source);

}  // namespace kelvaro
