// A program without music: its time is the clock's, and what an effect reads of the
// music (fxsync.h) is silence.
#include <string.h>

#include "fx.h"
#include "fxsync.h"

void MUS_Init(void) {}
void MUS_Play(void) {}
DWORD MUS_Elapsed(DWORD clock) { return clock; }
int32_t MUS_Rate(void) { return 0; }
DWORD MUS_EndMs(void) { return 0; }

void MUS_Decode(uint64_t first, int16_t* frames, int32_t count)
{
    (void)first;
    if (frames && count > 0)
        memset(frames, 0, (size_t)count * 4);
}

float SYNC_Level(void) { return 0.0f; }

void SYNC_Spectrum(float* bands, int32_t count)
{
    if (bands && count > 0)
        memset(bands, 0, sizeof *bands * (size_t)count);
}
