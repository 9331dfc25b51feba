// fire: heat that rises and cools, through a palette of its own (DEPTH 8). The heat is
// the effect's own state, moved on in fixed steps of 1/60 s up to the frame's time, so
// that the picture is the same at any frame rate; a time that goes back (the live
// runner's seek and step keys) starts the fire again from nothing.
#include "fxeffect.h"

static uint8_t heat[FX_HEIGHT + 1][FX_WIDTH];  // one hidden row below: the embers
static int32_t steps;                           // steps taken since the fire started
static uint32_t seed = 1;

static uint32_t Random(void)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
}

static void Restart(void)
{
    memset(heat, 0, sizeof heat);
    steps = 0;
    seed = 1;
}

// One step: new embers, then every cell takes the cooled average of the three below it.
static void Step(void)
{
    for (int32_t x = 0; x < FX_WIDTH; x++)
        heat[FX_HEIGHT][x] = Random() < 160 ? 255 : 0;
    for (int32_t y = 0; y < FX_HEIGHT; y++)
        for (int32_t x = 0; x < FX_WIDTH; x++) {
            const int32_t left = heat[y + 1][x > 0 ? x - 1 : x];
            const int32_t right = heat[y + 1][x < FX_WIDTH - 1 ? x + 1 : x];
            const int32_t sum = left + right + heat[y + 1][x] * 2;
            heat[y][x] = (uint8_t)(sum * 63 / 256);  // the average, a little cooler
        }
    steps++;
}

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    for (int32_t i = 0; i < 256; i++)  // black, red, yellow, white
        PAL_SetEntry(i, i < 85 ? i * 3 : 255, i < 85 ? 0 : i < 170 ? (i - 85) * 3 : 255,
                     i < 170 ? 0 : (i - 170) * 3);
    Restart();
    return 1;
}

void FFX_Render(void* frameBuffer, float seconds)
{
    const int32_t due = (int32_t)(seconds * 60.0f);
    if (due < steps)
        Restart();
    for (int32_t n = 0; steps < due && n < 60; n++)  // at most a second's steps a frame
        Step();
    memcpy(frameBuffer, heat, (size_t)FX_WIDTH * FX_HEIGHT);
}

void FFX_Close(void) {}
