/*
 * Stores the selection in the document and the strip together, and looks it up with a bounds
 * check.
 */
#include "frames/document.h"

namespace kelvaro {

void selectFrame(Document& doc, int position) {
    doc.selected = position;
    stripSelect(doc.strip.get(), position);
}

Frame* selectedFrame(Document& doc) {
    return doc.frames.contains(doc.selected) ? &doc.frames.at(doc.selected) : nullptr;
}

}  // namespace kelvaro
