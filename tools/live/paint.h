// Drawing on a tool's layer at the window's own pixels (backend::Layer): fills, lines and the
// 5 x 7 font scaled for the screen, each pixel 0xAARRGGBB. Everything is clipped to the layer.
#ifndef TOOLS_LIVE_PAINT_H
#define TOOLS_LIVE_PAINT_H

#include <stdint.h>

#include <string>

#include "backend.h"

namespace live {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct Paint {
    core::SurfaceView pixels;  // the layer's
    int scale = 1;             // a glyph's pixel is scale wide and twice as tall
    int CellWidth() const { return 6 * scale; }
    int CellHeight() const { return 8 * 2 * scale; }
};

// The font's scale for a window this tall: a pixel of it wide for each 1080 rows (1 at least).
int PAINT_Scale(int windowHeight);
void PAINT_Fill(const Paint& paint, const Rect& area, uint32_t argb);
// Text from (x, y) (its cell's top left), at most `cells` characters; returns the x after it.
int PAINT_Text(const Paint& paint, int x, int y, const std::string& text, uint32_t argb, size_t cells = SIZE_MAX);
// A line from one point to another, a pixel wide, both ends drawn.
void PAINT_Line(const Paint& paint, int x0, int y0, int x1, int y1, uint32_t argb);

}  // namespace live

#endif
