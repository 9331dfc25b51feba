// WinMain: start-up in a fixed order, the frame loop, shut-down.
#include <stdlib.h>
#include <string.h>

#include "fx.h"

HWND FX_window;
int32_t FX_active;
void* FX_frameBuffer;
uint32_t* FX_expandBuffer;
float FX_frameTime;
int32_t FX_ended;
static int32_t FX_closeAsked;
static DWORD FX_loopStart;

static void FX_Fail(const char* module)
{
    MessageBoxA(NULL, module, "ERROR", MB_ICONWARNING);
}

// Allocates the buffers for the configuration; returns the display depth, 0 when out of memory.
static int32_t FX_AllocBuffers(void)
{
    if (FX_DEPTH == 8) {
        PAL_Init(NULL);
        FX_expandBuffer = (uint32_t*)malloc((size_t)FX_WIDTH * FX_HEIGHT * 4);
        FX_frameBuffer = malloc((size_t)FX_WIDTH * FX_HEIGHT);
        if (!FX_expandBuffer || !FX_frameBuffer)
            return 0;
        memset(FX_frameBuffer, 0, (size_t)FX_WIDTH * FX_HEIGHT);
        return 32;
    }
    FX_frameBuffer = malloc((size_t)((FX_WIDTH * FX_HEIGHT * FX_DEPTH) >> 3));
    return FX_frameBuffer ? FX_DEPTH : 0;
}

float FX_Seconds(DWORD elapsed)
{
    return (float)elapsed / 1000.0f;
}

// Seconds since the loop started (the music's position, with music); the unsigned
// difference survives one clock wrap.
static float FX_FrameTime(void)
{
    return FX_Seconds(MUS_Elapsed(timeGetTime() - FX_loopStart));
}

// Closed as Escape closes it, once the frame is shown: the close is the next message.
void FX_End(void)
{
    FX_ended = 1;
}

// The program's own mode; with FIT the desktop's as it is, the picture fitted into it.
static int32_t FX_InitDisplay(int32_t depth)
{
#if defined(FX_CONFIG_FIT)
    (void)depth;
    int32_t width, height;
    if (!DDRAW_InitDesktop(FX_window, &width, &height))
        return 0;
    WIN_Fit(width, height);
    return 1;
#else
    return DDRAW_Init(FX_WIDTH, FX_HEIGHT, depth, FX_window);
#endif
}

int32_t FX_Step(MSG* msg)
{
    if (PeekMessageA(msg, NULL, 0, 0, PM_NOREMOVE)) {
        // Only 0 ends the loop; -1 (a retrieval error) does not.
        const BOOL retrieved = GetMessageA(msg, NULL, 0, 0);
        TranslateMessage(msg);
        DispatchMessageA(msg);
        return retrieved != 0;
    }
    if (FX_active) {
        FX_frameTime = FX_FrameTime();
        FFX_Render(FX_frameBuffer, FX_frameTime);
        WIN_Blit();
        DDRAW_Flip();
        if (FX_ended && !FX_closeAsked) {
            FX_closeAsked = 1;
            PostMessageA(FX_window, WM_CLOSE, 0, 0);
        }
    } else {
        WaitMessage();
    }
    return 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)previous;
    (void)commandLine;

    if (!WIN_Init(instance, showCommand)) {
        FX_Fail("WIN_Init");
        return 0;
    }
    const int32_t displayDepth = FX_AllocBuffers();
    if (!displayDepth)
        return 0;
    if (!FX_InitDisplay(displayDepth)) {
        FX_Fail("DDRAW_Init");
        return 0;
    }
    if (!FFX_Init(FX_frameBuffer)) {
        FX_Fail("FFX_Init");
        return 0;
    }
    MUS_Init();
    FX_loopStart = timeGetTime();
    MUS_Play();

    MSG msg;
    memset(&msg, 0, sizeof msg);
    while (FX_Step(&msg))
        ;

    FFX_Close();
    return (int)msg.wParam;
}
