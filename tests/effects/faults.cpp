// An effect with faults at known times and lines, for the tools' crash reports: from 1 s
// it writes one row past its frame buffer, from 2 s it aborts.
#include <stdlib.h>
#include <string.h>

#include "fx.h"

int32_t FFX_Init(void*)
{
    return 1;
}

void FFX_Render(void* frameBuffer, float seconds)
{
    const size_t bytes = (size_t)FX_WIDTH * FX_HEIGHT * 4;
    if (seconds >= 2)
        abort();  // line 17
    memset(frameBuffer, 0x40, bytes + (seconds >= 1 ? (size_t)FX_WIDTH * 4 : 0));  // line 18
}

void FFX_Close(void) {}
