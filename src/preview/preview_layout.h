#pragma once

#include "platform/ui_spec.h"

namespace kelvaro {

// The preview window's title, size and gadget places.
PreviewWindowSpec previewWindowSpec();

}  // namespace kelvaro
