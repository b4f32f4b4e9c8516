#pragma once

// Identifiers of the resources the program carries; the resource script reads them too, so
// only preprocessor definitions here. The icons' numbers are made from the list of icons in
// resources/icons.cmake.
#include "platform/win32/icon_ids.h"
