// A test effect on a tracker module's sync: the screen is red while channel 0's last note is
// less than 0.1 s old, its green is the whole rows played (SYNC_Row) and its blue the
// 'flash' track times 60.
#include "fxeffect.h"
#include "fxsync.h"

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    return 1;
}

void FFX_Render(void* frameBuffer, float seconds)
{
    (void)seconds;
    uint32_t* pixels = (uint32_t*)frameBuffer;
    const uint32_t red = SYNC_Hit(0) < 0.1f ? 255 : 0;
    const uint32_t green = (uint32_t)SYNC_Row() & 255;
    const float flash = SYNC_Track("flash") * 60.0f;
    const uint32_t blue = flash < 0.0f ? 0 : flash > 255.0f ? 255 : (uint32_t)flash;
    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++)
        pixels[i] = red << 16 | green << 8 | blue;
}

void FFX_Close(void) {}
