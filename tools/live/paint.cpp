/*
 * Draws rectangles, text and lines straight into a surface's 32-bit pixels. Row does no bounds
 * check, so whatever writes through it must clip first: PAINT_Fill trims its rectangle, Dot tests
 * each point, and PAINT_Text calls Glyph just for cells that lie wholly inside, sending cells at
 * an edge through PAINT_Fill piece by piece.
 */
#include "paint.h"

#include <stdlib.h>

#include <algorithm>

#include "font.h"

namespace {

uint32_t* Row(const live::Paint& p, int y)
{
    return (uint32_t*)(p.pixels.pixels + (size_t)y * (size_t)p.pixels.pitch);
}

void Dot(const live::Paint& p, int x, int y, uint32_t argb)
{
    if (x >= 0 && y >= 0 && x < p.pixels.width && y < p.pixels.height)
        Row(p, y)[x] = argb;
}

// A glyph wholly inside the layer, written straight: a screen of text is tens of thousands of them.
void Glyph(const live::Paint& p, int x, int y, const uint8_t* ink, uint32_t argb)
{
    // Seven rows of 2 * scale fill 14 of the cell's 16 * scale rows; starting sy / 2 down leaves
    // scale blank rows above and below.
    const int sx = p.scale, sy = 2 * p.scale;
    for (int row = 0; row < 7; row++) {
        if (!ink[row])
            continue;
        for (int dy = 0; dy < sy; dy++) {
            uint32_t* line = Row(p, y + sy / 2 + row * sy + dy) + x;
            for (int column = 0; column < 5; column++)
                if (ink[row] & (0x10 >> column))
                    for (int dx = 0; dx < sx; dx++)
                        line[column * sx + dx] = argb;
        }
    }
}

}  // namespace

int live::PAINT_Scale(int windowHeight)
{
    // Whole division: 1440 rows still give 1, 2160 give 2.
    return std::max(1, windowHeight / 1080);
}

void live::PAINT_Fill(const Paint& p, const Rect& a, uint32_t argb)
{
    const int left = std::max(a.x, 0), right = std::min(a.x + a.width, p.pixels.width);
    const int top = std::max(a.y, 0), bottom = std::min(a.y + a.height, p.pixels.height);
    // An area beyond the right edge has left greater than right; the max makes that an empty range
    // instead of a reversed one.
    for (int y = top; y < bottom; y++)
        std::fill(Row(p, y) + left, Row(p, y) + std::max(left, right), argb);
}

int live::PAINT_Text(const Paint& p, int x, int y, const std::string& text, uint32_t argb, size_t cells)
{
    const int sx = p.scale, sy = 2 * p.scale;
    const size_t count = std::min(text.size(), cells);
    const bool rowsInside = y >= 0 && y + p.CellHeight() <= p.pixels.height;
    for (size_t i = 0; i < count; i++, x += p.CellWidth()) {
        // Skipped characters still advance x in the loop's header, so the returned x counts every
        // cell, drawn or not.
        if (text[i] == ' ' || x >= p.pixels.width)
            continue;
        const uint8_t* ink = font::Ink(text[i]);
        if (rowsInside && x >= 0 && x + p.CellWidth() <= p.pixels.width) {
            Glyph(p, x, y, ink, argb);
            continue;
        }
        for (int row = 0; row < 7; row++)  // at an edge: each pixel clipped
            for (int column = 0; column < 5; column++)
                if (ink[row] & (0x10 >> column))
                    PAINT_Fill(p, {x + column * sx, y + sy / 2 + row * sy, sx, sy}, argb);
    }
    return x;
}

void live::PAINT_Line(const Paint& p, int x0, int y0, int x1, int y1, uint32_t argb)
{
    // Bresenham's: each step goes one pixel along the longer axis.
    const int dx = abs(x1 - x0), dy = -abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    // From (0,0) to (4,2), dx is 4, dy is -2 and error starts at 2; the dots are (0,0), (1,1),
    // (2,1), (3,2) and (4,2). Equal ends draw one dot.
    int error = dx + dy;
    for (int n = 0; n <= dx - dy; n++) {
        Dot(p, x0, y0, argb);
        if (x0 == x1 && y0 == y1)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}
