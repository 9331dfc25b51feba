// Linked into a tool with --wrap=_Z8FFX_InitPv (the effect's FFX_Init): the host's frame
// buffer is moved into memory with an inaccessible page after it before the effect first
// sees it, so that a write past its end faults where it happens and is said as such.
#include <string.h>

#include "crash.h"
#include "fx.h"

int32_t EffectInit(void* frameBuffer) __asm__("__real__Z8FFX_InitPv");
int32_t GuardedInit(void* frameBuffer) __asm__("__wrap__Z8FFX_InitPv");

// The host's own buffer, kept where a leak checker sees it (volatile: a store that is never
// read would otherwise be left out): the host allocates it once and never frees it.
static void* volatile hostBuffer;

int32_t GuardedInit(void* frameBuffer)
{
    const size_t bytes = (size_t)((FX_WIDTH * FX_HEIGHT * FX_DEPTH) >> 3);
    void* guarded = CRASH_GuardedBuffer(bytes);
    if (guarded && frameBuffer == FX_frameBuffer) {
        hostBuffer = frameBuffer;
        memcpy(guarded, frameBuffer, bytes);
        FX_frameBuffer = guarded;
    }
    return EffectInit(FX_frameBuffer);
}
