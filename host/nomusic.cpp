// A program without music: its time is the clock's, and what an effect reads of the
// music (fxsync.h) is silence.
#include <string.h>

#include "fx.h"
#include "fxsync.h"

void MUS_Init(void) {}
void MUS_Play(void) {}
DWORD MUS_Elapsed(DWORD clock) { return clock; }

float SYNC_Level(void) { return 0.0f; }

void SYNC_Spectrum(float* bands, int32_t count)
{
    if (bands && count > 0)
        memset(bands, 0, sizeof *bands * (size_t)count);
}
