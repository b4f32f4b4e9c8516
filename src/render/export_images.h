#pragma once

#include <string>
#include <vector>

#include "frames/document.h"

namespace kelvaro {

struct ExportReport {
    int written = 0;
    std::vector<std::string> failed;  // file names that could not be written
    std::string firstReason;
    bool cancelled = false;
};

// Writes every frame as "<base><position>l.bmp" and its mirror as "<base><position>r.bmp".
// Failures do not stop the walk; they are reported once at its end.
void exportImages(Document& doc);

// The walk itself, for a base already chosen. The cursor ends on the strip's selected frame.
ExportReport exportImagesTo(Document& doc, const std::string& base);

[[nodiscard]] std::string exportFileName(const std::string& base, int position, char side);

// A left-right mirrored copy, or kNoImage when it cannot be made.
[[nodiscard]] ImageHandle mirrorImage(ImageTable& images, ImageHandle source);

}  // namespace kelvaro
