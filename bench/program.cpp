// A program's host, effect and headless platform as a benchmark module.
#include "program.h"

#include "fx.h"
#include "headless.h"

namespace {

// Runs the real start-up and one frame, then leaves everything in place: the loop's
// later passes are driven from the benchmark, with the read-out shown.
int Start()
{
    headless::SetFrameLimit(UINT64_MAX);
    headless::Script({headless::CloseRequest().At(1)});
    platform::StartProgram();
    DDRAW_SetFps(1);
    return headless::FramesPresented() == 1;
}

void Render(float seconds)
{
    FFX_Render(FX_frameBuffer, seconds);
}

void Expand()
{
    if (FX_DEPTH == 8)
        WIN_Expand8(FX_expandBuffer, (const uint8_t*)FX_frameBuffer);
}

void Frame(uint32_t ms)
{
    headless::SetClock(ms);
    MSG msg;
    FX_Step(&msg);
}

const FxBenchProgram kProgram = {Start, Render, Expand, WIN_Blit, Frame};

}  // namespace

extern "C" __attribute__((visibility("default"))) const FxBenchProgram* FXB_Program(void)
{
    return &kProgram;
}
