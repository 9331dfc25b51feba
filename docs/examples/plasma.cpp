// plasma: sums of sines, a picture that depends on the time alone (DEPTH 32).
#include "fxeffect.h"

static uint8_t wave[256];  // one turn of a sine, 0 to 255: made once, read every pixel

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    for (int32_t i = 0; i < 256; i++)
        wave[i] = (uint8_t)(127.5f + 127.5f * sinf((float)i * 6.2831853f / 256.0f));
    return 1;
}

void FFX_Render(void* frameBuffer, float seconds)
{
    uint32_t* pixels = (uint32_t*)frameBuffer;
    const int32_t t = (int32_t)(seconds * 100.0f);  // the phase: 100 steps a second
    for (int32_t y = 0; y < FX_HEIGHT; y++)
        for (int32_t x = 0; x < FX_WIDTH; x++) {
            const uint32_t v = (uint32_t)(wave[(x + t) & 255] + wave[(y * 2 - t) & 255] +
                                          wave[(x + y + t / 2) & 255]) / 3;
            pixels[y * FX_WIDTH + x] = v << 16 | wave[(v + 64) & 255] << 8 | (255 - v);
        }
}

void FFX_Close(void) {}
