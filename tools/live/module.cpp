// Built into each effect module of the live runner: the effect's three calls under
// names of C linkage, for the runner to find with dlsym, and the display configuration
// the module was built for, which the runner checks before it lets the module draw.
#include "fx.h"

extern "C" __attribute__((visibility("default"))) const int32_t FXLIVE_Config[3] = {FX_WIDTH, FX_HEIGHT, FX_DEPTH};

extern "C" __attribute__((visibility("default"))) int32_t FXLIVE_Init(void* frameBuffer)
{
    return FFX_Init(frameBuffer);
}

// The time of the frame being drawn, for the measures of the music the effect reads.
float FX_frameTime;

// The effect asked to end (FX_End) during the frame being drawn.
static int32_t FXLIVE_ended;

void FX_End(void)
{
    FXLIVE_ended = 1;
}

// 1, or live::kEnded when the effect asked to end at this frame.
extern "C" __attribute__((visibility("default"))) int32_t FXLIVE_Render(void* frameBuffer, float seconds)
{
    FX_frameTime = seconds;
    FXLIVE_ended = 0;
    FFX_Render(frameBuffer, seconds);
    return FXLIVE_ended ? 2 : 1;
}

// The runner's sync tracks, in place of those the module was built with: whole, or a change
// to those it has.
extern "C" __attribute__((visibility("default"))) void FXLIVE_Tracks(const char* text, int32_t whole)
{
    if (whole)
        SYNC_SetTracks(text);
    else
        SYNC_ChangeTracks(text);
}

// The names the effect asked for that its tracks lack, for the runner to show.
extern "C" __attribute__((visibility("default"))) int32_t FXLIVE_Unknown(char* out, size_t size)
{
    return SYNC_Unknown(out, size);
}

extern "C" __attribute__((visibility("default"))) void FXLIVE_Close(void)
{
    FFX_Close();
}
