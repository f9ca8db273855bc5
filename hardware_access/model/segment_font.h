#pragma once
// The font of the units' three-character segment display: two bytes per
// character code 0..127, the first for the even register of a position, the
// second for the odd one. A bit at 0 lights a segment; 0xFF 0xFF is blank.
#include <array>

#include "platform/win/wintypes.h"

struct SegmentGlyph {
    BYTE even;
    BYTE odd;
};

// The glyph of an ASCII code; codes above 127 are blank.
SegmentGlyph SegmentGlyphOf(char code);
