#pragma once

// Identifiers of the resources the program carries; the resource script reads them too, so
// only preprocessor definitions here.

// The first icon of the file is the one Explorer shows for it.
#define KELVARO_APP_ICON 1
// The toolbar's icons.
#define KELVARO_ICON_NEW 101
#define KELVARO_ICON_OPEN 102
#define KELVARO_ICON_SAVE 103
#define KELVARO_ICON_NEW_FRAME 104
#define KELVARO_ICON_SERIES 105
#define KELVARO_ICON_REMOVE_FRAME 106
#define KELVARO_ICON_PREVIEW 107
#define KELVARO_ICON_EXPORT 108
