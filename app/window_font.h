#pragma once

#include <QFont>

// The font of the window: "MS Sans Serif" 8 pt where it is installed, else a sans-serif face
// that has CJK glyphs. `pixelSize` is the height at 96 dpi as MS Sans Serif takes it.
QFont WindowFont(int pixelSize);
