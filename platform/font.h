// The bitmap font behind TextOutA: 5 x 7 glyphs in 6 x 8 cells.
#ifndef FXPLATFORM_FONT_H
#define FXPLATFORM_FONT_H

#include <stdint.h>

#include "backend.h"

namespace font {

const int kCellWidth = 6;
const int kCellHeight = 8;

// Draws length characters with the top-left corner of the first cell at (x, y),
// clipped to the target. Opaque text fills each cell with the background first.
// Characters without a glyph show as an outlined box.
void Draw(const core::SurfaceView& target, int x, int y, const char* text, int length, uint32_t colour, bool opaque,
          uint32_t background);

// A character's glyph as its 7 rows of ink, top first: bit 4 is its leftmost column, bit 0 its
// fifth. A character without a glyph has the outlined box's.
const uint8_t* Ink(char c);

}  // namespace font

#endif
