// Rectangles, one-directional lines and level-meter bars on the 320-pixel canvas.
#include "tvscene.h"

uint32_t* FFX_canvas;

const uint32_t FFX_meterColours[10] = {
    0xFFFF0000, 0xFFFF3F00, 0xFFFF7F00, 0xFFFFBF00, 0xFFFFFF00,
    0xFFBFFF00, 0xFF7FFF00, 0xFF4CFF00, 0xFF33FF00, 0xFF19FF00,
};

static void FFX_Plot(int32_t x, int32_t y, uint32_t colour)
{
    FFX_canvas[y * FFX_CANVAS_WIDTH + x] = colour;
}

// Both corners inclusive; an inverted rectangle draws nothing.
void FFX_FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    for (int32_t y = y0; y <= y1; y++) {
        uint32_t* row = FFX_canvas + y * FFX_CANVAS_WIDTH;
        for (int32_t x = x0; x <= x1; x++)
            row[x] = colour;
    }
}

// Steps along x when dx >= dy, else along y, and only forwards: the end point is
// never plotted, and lines running left or up along the stepping axis draw nothing.
void FFX_Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    if (dx >= dy) {
        for (int32_t x = x0; x < x1; x++)
            FFX_Plot(x, y0 + (dy * (x - x0)) / dx, colour);
    } else {
        for (int32_t y = y0; y < y1; y++)
            FFX_Plot(x0 + (dx * (y - y0)) / dy, y, colour);
    }
}

// Ten segments of 7 x 3 pixels, one free row apart, lit from the bottom up.
void FFX_Bar(int32_t x, int32_t y, int32_t level)
{
    if (level <= 0)
        return;
    if (level > 10)
        level = 10;
    for (int32_t k = 10 - level; k < 10; k++)
        FFX_FillRect(x, y + 4 * k, x + 6, y + 4 * k + 2, FFX_meterColours[k]);
}
