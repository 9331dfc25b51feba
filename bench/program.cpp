// A program's host, effect and headless platform as a benchmark module.
#include "program.h"

#include "fx.h"
#include "headless.h"

namespace {

// Runs the real start-up and one frame, then leaves everything in place: the loop's
// later frames are driven from the benchmark, with the read-out shown.
int Start()
{
    headless::SetFrameLimit(UINT64_MAX);
    headless::Script({headless::CloseRequest().At(1)});
    core::StartProgram();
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

void Frame(float seconds)
{
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    FFX_Render(FX_frameBuffer, seconds);
    WIN_Blit();
    DDRAW_Flip();
}

const FxBenchProgram kProgram = {Start, Render, Expand, WIN_Blit, Frame};

}  // namespace

extern "C" __attribute__((visibility("default"))) const FxBenchProgram* FXB_Program(void)
{
    return &kProgram;
}
