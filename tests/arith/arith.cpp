// fxarith: prints the results of the arithmetic that must be the same on every build:
// frame times, and the television scene's levels and picture at hard times. The
// Windows builds run it under Wine and compare its lines with the native build's.
#include <stdio.h>
#include <string.h>

#include "fx.h"
#include "tvscene.h"

static uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// FNV-1a over the canvas: the snow offset, the bars and the spinning line all show in it.
static uint32_t Hash(const uint32_t* pixels, size_t count)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; i++)
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ ((pixels[i] >> shift) & 0xFF)) * 16777619u;
    return hash;
}

int main()
{
    // Around 2^24 ms a float holds whole milliseconds only in steps of two.
    static const DWORD elapsed[] = {1, 999, 16777217, 16777219, 16777221, 33554435, 123456789, 4294967295u};
    for (DWORD ms : elapsed)
        printf("frame time %lu ms: %08lx\n", (unsigned long)ms, (unsigned long)Bits(FX_Seconds(ms)));

    // The texture stays zero (FFX_Init, seeded by the clock, is not called): the
    // picture depends on the frame time alone.
    static uint32_t canvas[320 * 240];
    static const float times[] = {0.0f, 0.3f, 0.45f, 2.02f, (float)(3.14159265358979323846 / 9), 16777.2207f, 16777.2188f, 86399.99f};
    for (float t : times) {
        FFX_Render(canvas, t);
        printf("scene at %08lx: levels %ld %ld %ld %ld, picture %08lx\n", (unsigned long)Bits(t),
               (long)FFX_levels[0], (long)FFX_levels[1], (long)FFX_levels[4], (long)FFX_levels[5],
               (unsigned long)Hash(canvas, 320 * 240));
    }
    return 0;
}
