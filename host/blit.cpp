// Frame transfer: the host's frame buffer into the locked back surface, row by row
// so that the surface's own pitch is respected.
#include <string.h>

#include "fx.h"

// Four look-ups before four stores: otherwise every store might change the palette
// for the next look-up, and the loop runs one pixel at a time.
void WIN_Expand8(uint32_t* out, const uint8_t* in)
{
    const uint8_t* end = in + FX_WIDTH * FX_HEIGHT;
    for (; end - in >= 4; in += 4, out += 4) {
        const uint32_t a = PAL_entries[in[0]], b = PAL_entries[in[1]];
        const uint32_t c = PAL_entries[in[2]], d = PAL_entries[in[3]];
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = d;
    }
    while (in < end)
        *out++ = PAL_entries[*in++];
}

// Where the picture goes: each pixel scale x scale, at left, top, in a surface of that size.
static int32_t WIN_scale = 1, WIN_left, WIN_top, WIN_surfaceWidth, WIN_surfaceHeight;

void WIN_Fit(int32_t surfaceWidth, int32_t surfaceHeight)
{
    const int32_t across = surfaceWidth / FX_WIDTH, down = surfaceHeight / FX_HEIGHT;
    WIN_scale = across < down ? across : down;
    WIN_left = (surfaceWidth - FX_WIDTH * WIN_scale) / 2;
    WIN_top = (surfaceHeight - FX_HEIGHT * WIN_scale) / 2;
    WIN_surfaceWidth = surfaceWidth;
    WIN_surfaceHeight = surfaceHeight;
}

// The whole surface: the picture scaled at its place, black around it (both surfaces of the
// flipping pair get the border so).
static void WIN_BlitFitted(uint8_t* dst, int32_t pitch, const uint32_t* src)
{
    const int32_t shownWidth = FX_WIDTH * WIN_scale, shownHeight = FX_HEIGHT * WIN_scale;
    const size_t right = (size_t)(WIN_surfaceWidth - WIN_left - shownWidth);
    for (int32_t y = 0; y < WIN_surfaceHeight; y++) {
        uint32_t* row = (uint32_t*)(dst + (size_t)y * (size_t)pitch);
        const int32_t shownY = y - WIN_top;
        if (shownY < 0 || shownY >= shownHeight) {
            memset(row, 0, (size_t)WIN_surfaceWidth * 4);
            continue;
        }
        memset(row, 0, (size_t)WIN_left * 4);
        memset(row + WIN_left + shownWidth, 0, right * 4);
        if (shownY % WIN_scale) {  // the row above, again
            memcpy(row + WIN_left, (const uint8_t*)(row + WIN_left) - pitch, (size_t)shownWidth * 4);
            continue;
        }
        const uint32_t* in = src + (size_t)(shownY / WIN_scale) * FX_WIDTH;
        uint32_t* out = row + WIN_left;
        for (int32_t x = 0; x < FX_WIDTH; x++)
            for (int32_t i = 0; i < WIN_scale; i++)
                *out++ = in[x];
    }
}

void WIN_Blit(void)
{
    // Read before the copy's own lock; a failed read leaves 0 and every row lands on the first.
    const int32_t pitch = DDRAW_GetPitch();
    uint8_t* dst = (uint8_t*)DDRAW_Lock();
    if (!dst)
        return;

    const uint8_t* src;
    int32_t rowBytes;
    if (FX_DEPTH == 8) {
        WIN_Expand8(FX_expandBuffer, (const uint8_t*)FX_frameBuffer);
        src = (const uint8_t*)FX_expandBuffer;
        rowBytes = FX_WIDTH * 4;
    } else {
        src = (const uint8_t*)FX_frameBuffer;
        rowBytes = (FX_WIDTH * FX_DEPTH) >> 3;
    }

    if (WIN_surfaceWidth) {
        WIN_BlitFitted(dst, pitch, (const uint32_t*)src);
    } else if (pitch == rowBytes) {
        memcpy(dst, src, (size_t)rowBytes * FX_HEIGHT);  // the same rows, back to back
    } else {
        for (int32_t y = 0; y < FX_HEIGHT; y++) {
            memcpy(dst, src, (size_t)rowBytes);
            src += rowBytes;
            dst += pitch;
        }
    }
    DDRAW_Unlock();
}
