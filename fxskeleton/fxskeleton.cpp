// The smallest effect that exercises the whole host: palette index 255 on the
// diagonal, shown through the grey ramp as a white line on black.
#include "fx.h"

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    return 1;
}

// The buffer starts zeroed and is never cleared, so every frame is the same picture.
// Needs height <= width so that pixel (i, i) exists on every row.
void FFX_Render(void* frameBuffer, float seconds)
{
    (void)seconds;
    uint8_t* pixels = (uint8_t*)frameBuffer;
    for (int32_t i = 0; i < FX_HEIGHT; i++)
        pixels[i * FX_WIDTH + i] = 255;
}

void FFX_Close(void)
{
}
