// The tracks session's effect: the background's brightness is the track "flash", a square in
// the middle "cam:zoom" (its side in tenths of the height), its colour "cam:spin" and "glow"
// (a name the session's tracks file lacks at first); under it, bars of the music's spectrum.
#include "fxeffect.h"
#include "fxsync.h"

#define BANDS 16

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    return 1;
}

static uint32_t Channel(float value)
{
    return value <= 0.0f ? 0 : value >= 1.0f ? 255 : (uint32_t)(value * 255.0f);
}

void FFX_Render(void* frameBuffer, float seconds)
{
    (void)seconds;
    uint32_t* pixels = (uint32_t*)frameBuffer;
    float bands[BANDS];
    SYNC_Spectrum(bands, BANDS);
    const uint32_t flash = Channel(SYNC_Track("flash")) / 2;
    const int32_t half = (int32_t)(SYNC_Track("cam:zoom") * (float)FX_HEIGHT / 20.0f);
    const uint32_t square = 0xFF0000u | Channel(SYNC_Track("cam:spin")) << 8 | Channel(SYNC_Track("glow"));
    for (int32_t y = 0; y < FX_HEIGHT; y++)
        for (int32_t x = 0; x < FX_WIDTH; x++) {
            const int32_t band = x * BANDS / FX_WIDTH;
            const bool bar = y >= FX_HEIGHT - (int32_t)(bands[band] * (float)FX_HEIGHT * 0.5f);
            const bool inSquare = x >= FX_WIDTH / 2 - half && x < FX_WIDTH / 2 + half && y >= FX_HEIGHT / 2 - half &&
                                  y < FX_HEIGHT / 2 + half;
            pixels[y * FX_WIDTH + x] = inSquare ? square : bar ? 0x3060C0u : flash << 16 | flash << 8 | flash;
        }
}

void FFX_Close(void) {}
