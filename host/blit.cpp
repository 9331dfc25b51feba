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

    if (pitch == rowBytes) {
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
