// Rectangles, one-directional lines and level-meter bars on the 320-pixel canvas.
#include <string.h>
#include <wchar.h>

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

// Fills count pixels with one colour. glibc's wmemset fills 32-bit words with the
// processor's widest stores; for WebAssembly with SIMD the compiler makes the plain loop
// store four pixels at a time; elsewhere (where wchar_t has 16 bits, as on Windows) a few
// pixels are set by hand and the rest copied from them, at block-copy speed.
static void FFX_FillSpan(uint32_t* span, int32_t count, uint32_t colour)
{
#if defined(__wasm_simd128__)
    for (int32_t i = 0; i < count; i++)
        span[i] = colour;
#elif defined(__GLIBC__) && WCHAR_MAX > 0xFFFF
    if (count > 32) {
        wmemset((wchar_t*)span, (wchar_t)colour, (size_t)count);
        return;
    }
    for (int32_t i = 0; i < count; i++)  // short runs: cheaper than the call
        span[i] = colour;
#else
    int32_t done = count < 16 ? count : 16;
    for (int32_t i = 0; i < done; i++)
        span[i] = colour;
    while (done < count) {
        const int32_t chunk = done < count - done ? done : count - done;
        memcpy(span + done, span, (size_t)chunk * sizeof *span);
        done += chunk;
    }
#endif
}

// Both corners inclusive; an inverted rectangle draws nothing. Full-width rows are one
// contiguous span; narrower ones are filled row by row, each pixel written once.
void FFX_FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    if (y0 > y1 || x0 > x1)
        return;
    uint32_t* first = FFX_canvas + y0 * FFX_CANVAS_WIDTH + x0;
    const int32_t width = x1 - x0 + 1;
    if (width == FFX_CANVAS_WIDTH) {
        FFX_FillSpan(first, width * (y1 - y0 + 1), colour);
        return;
    }
    for (int32_t y = y0; y <= y1; y++)
        FFX_FillSpan(first + (y - y0) * FFX_CANVAS_WIDTH, width, colour);
}

// Steps along x when dx >= dy, else along y, and only forwards: the end point is
// never plotted, and lines running left or up along the stepping axis draw nothing.
// The differences and products are taken in 64 bits, where coordinates far apart
// cannot overflow; on the canvas they equal the 32-bit ones.
void FFX_Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    const int64_t dx = (int64_t)x1 - x0;
    const int64_t dy = (int64_t)y1 - y0;
    // Axis-aligned strokes (most of the monogram) need no division per pixel.
    if (dx >= dy) {
        if (dy == 0)
            for (int32_t x = x0; x < x1; x++)
                FFX_Plot(x, y0, colour);
        else
            for (int32_t x = x0; x < x1; x++)
                FFX_Plot(x, (int32_t)(y0 + (dy * ((int64_t)x - x0)) / dx), colour);
    } else {
        if (dx == 0)
            for (int32_t y = y0; y < y1; y++)
                FFX_Plot(x0, y, colour);
        else
            for (int32_t y = y0; y < y1; y++)
                FFX_Plot((int32_t)(x0 + (dx * ((int64_t)y - y0)) / dy), y, colour);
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
