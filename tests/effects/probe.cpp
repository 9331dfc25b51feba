/*
 * Keeps one global record of how the host calls the effect, and passes control to a test's
 * optional hooks once the bookkeeping for that call is done.
 */
#include "probe.h"

#include "fx.h"

Probe probe;

int32_t FFX_Init(void* frameBuffer)
{
    probe.inits++;
    if (probe.onInit)
        probe.onInit(frameBuffer);
    return probe.initResult;
}

void FFX_Render(void* frameBuffer, float seconds)
{
    if (probe.closes)
        probe.rendersAfterClose++;
    // An empty list means the first frame, so the time must be pushed after this check.
    if (probe.times.empty()) {
        const uint8_t* bytes = (const uint8_t*)frameBuffer;
        const int32_t size = (FX_WIDTH * FX_HEIGHT * FX_DEPTH) >> 3;
        probe.firstFrameAllZero = true;
        for (int32_t i = 0; i < size; i++)
            if (bytes[i])
                probe.firstFrameAllZero = false;
    }
    MSG waiting;
    if (PeekMessageA(&waiting, NULL, 0, 0, PM_NOREMOVE))
        probe.rendersWithMessageWaiting++;
    probe.times.push_back(seconds);
    if (probe.onRender)
        probe.onRender(frameBuffer, seconds);
}

void FFX_Close(void)
{
    probe.closes++;
}
