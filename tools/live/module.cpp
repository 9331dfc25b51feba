// Built into each effect module of the live runner: the effect's three calls under
// names of C linkage, for the runner to find with dlsym.
#include "fx.h"

extern "C" __attribute__((visibility("default"))) int32_t FXLIVE_Init(void* frameBuffer)
{
    return FFX_Init(frameBuffer);
}

extern "C" __attribute__((visibility("default"))) void FXLIVE_Render(void* frameBuffer, float seconds)
{
    FFX_Render(frameBuffer, seconds);
}

extern "C" __attribute__((visibility("default"))) void FXLIVE_Close(void)
{
    FFX_Close();
}
