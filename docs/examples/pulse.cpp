// pulse: a picture that follows its music (fx_add_program ... MUSIC): the background
// flashes with the loudness, and bars show the spectrum (DEPTH 32).
#include "fxeffect.h"
#include "fxsync.h"

#define BANDS 32

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    return 1;
}

void FFX_Render(void* frameBuffer, float seconds)
{
    uint32_t* pixels = (uint32_t*)frameBuffer;
    float bands[BANDS];
    SYNC_Spectrum(bands, BANDS);
    // Loud is bright; the loudness below half counts as quiet, so the beats stand out.
    const float level = SYNC_Level();
    const uint32_t flash = level > 0.5f ? (uint32_t)((level - 0.5f) * 2.0f * 160.0f) : 0;
    const uint32_t hue = (uint32_t)(seconds * 40.0f) & 255;
    for (int32_t y = 0; y < FX_HEIGHT; y++)
        for (int32_t x = 0; x < FX_WIDTH; x++) {
            const int32_t band = x * BANDS / FX_WIDTH;
            const int32_t top = FX_HEIGHT - (int32_t)(bands[band] * (float)FX_HEIGHT * 0.8f);
            const uint32_t bar = y >= top ? 255 - (uint32_t)(band * 4) : 0;
            const uint32_t red = flash + bar / 2 > 255 ? 255 : flash + bar / 2;
            pixels[y * FX_WIDTH + x] = red << 16 | (bar ? hue : flash / 2) << 8 | (bar ? bar : flash);
        }
}

void FFX_Close(void) {}
