// The display module: the DirectDraw device, the flipping pair, back-surface
// access, the frame-rate read-out and the flip. Nothing here is ever released.
#include <stdio.h>
#include <string.h>

#include "fx.h"

// The description's size is the platform's own; on the 32-bit target that is 124 bytes.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DDSURFACEDESC2) == 124, "DDSURFACEDESC2 is 124 bytes on 32-bit Windows");
#endif

static LPDIRECTDRAW7 DDRAW_device;
static LPDIRECTDRAWSURFACE7 DDRAW_primary;
static LPDIRECTDRAWSURFACE7 DDRAW_back;
static DDSURFACEDESC2 DDRAW_desc;
static int32_t DDRAW_showRate;
static int32_t DDRAW_frameCount;
static DWORD DDRAW_lastTick;
static float DDRAW_rate;

static int32_t DDRAW_Fail(HWND window, const char* text)
{
    MessageBoxA(window, text, "Error", MB_OK);
    return 0;
}

// Steps that every start takes: the device, and the screen for the window.
static int32_t DDRAW_TakeScreen(HWND window)
{
    if (DirectDrawCreateEx(NULL, (LPVOID*)&DDRAW_device, IID_IDirectDraw7, NULL) != DD_OK)
        return DDRAW_Fail(window, "Could not create Direct Draw Instance\n");
    if (DDRAW_device->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX) != DD_OK)
        return DDRAW_Fail(window, "Could not take control of the screen\n");
    return 1;
}

// The flipping pair in the mode the display is in; 0 when it cannot be made (nothing said).
static int32_t DDRAW_MakePair(void)
{
    memset(&DDRAW_desc, 0, sizeof DDRAW_desc);
    DDRAW_desc.dwSize = sizeof DDRAW_desc;
    DDRAW_desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    DDRAW_desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    DDRAW_desc.dwBackBufferCount = 1;
    return DDRAW_device->CreateSurface(&DDRAW_desc, &DDRAW_primary, NULL) == DD_OK;
}

static int32_t DDRAW_GetBack(HWND window)
{
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof caps);
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    if (DDRAW_primary->GetAttachedSurface(&caps, &DDRAW_back) != DD_OK)
        return DDRAW_Fail(window, "Could not get the back surface\n");
    DDRAW_lastTick = GetTickCount();
    DDRAW_frameCount = 0;
    return 1;
}

int32_t DDRAW_Init(int32_t width, int32_t height, int32_t depth, HWND window)
{
    if (!DDRAW_TakeScreen(window))
        return 0;
    if (DDRAW_device->SetDisplayMode((DWORD)width, (DWORD)height, (DWORD)depth, 0, 0) != DD_OK)
        return DDRAW_Fail(window, "Video mode not found\n");
    if (!DDRAW_MakePair())
        return DDRAW_Fail(window, "Could not create the primary surface\n");
    return DDRAW_GetBack(window);
}

#if defined(FX_CONFIG_FIT)
// FIT: the flipping pair in the desktop's own mode, which is never changed (a driver need not
// list the desktop's size among its modes: 1366 x 768 is missing under Wine). Its size is
// where the picture is fitted; a failure says what the desktop is and what was asked.
int32_t DDRAW_InitDesktop(HWND window, int32_t* width, int32_t* height)
{
    if (!DDRAW_TakeScreen(window))
        return 0;
    DDSURFACEDESC2 mode;
    memset(&mode, 0, sizeof mode);
    mode.dwSize = sizeof mode;
    const int32_t known = DDRAW_device->GetDisplayMode(&mode) == DD_OK;
    *width = known ? (int32_t)mode.dwWidth : 0;
    *height = known ? (int32_t)mode.dwHeight : 0;
    const int32_t bits = known ? (int32_t)mode.ddpfPixelFormat.dwRGBBitCount : 0;
    if (known && bits == 32 && *width >= FX_WIDTH && *height >= FX_HEIGHT && DDRAW_MakePair())
        return DDRAW_GetBack(window);
    char text[200];
    if (!known)
        snprintf(text, sizeof text, "Could not read the desktop's mode for the %d x %d picture\n", (int)FX_WIDTH,
                 (int)FX_HEIGHT);
    else
        snprintf(text, sizeof text,
                 "Could not show the %d x %d picture, 32 bits a pixel, on the desktop as it is: %d x %d, %d bits a "
                 "pixel\n",
                 (int)FX_WIDTH, (int)FX_HEIGHT, (int)*width, (int)*height, (int)bits);
    return DDRAW_Fail(window, text);
}
#endif

// Every surface is lost when the user switches away from exclusive mode;
// restoring the flipping pair lets frames resume after switching back.
static void DDRAW_RestoreIfLost(HRESULT result)
{
    if (result == DDERR_SURFACELOST)
        DDRAW_primary->Restore();
}

// No wait flag: a busy or lost surface fails at once.
static HRESULT DDRAW_LockBack(void)
{
    DDRAW_desc.dwSize = sizeof DDRAW_desc;
    const HRESULT result = DDRAW_back->Lock(NULL, &DDRAW_desc, 0, NULL);
    DDRAW_RestoreIfLost(result);
    return result;
}

int32_t DDRAW_GetPitch(void)
{
    if (DDRAW_LockBack() != DD_OK)
        return 0;
    const int32_t pitch = DDRAW_desc.lPitch;
    DDRAW_back->Unlock(NULL);
    return pitch;
}

void* DDRAW_Lock(void)
{
    if (DDRAW_LockBack() != DD_OK)
        return NULL;
    return DDRAW_desc.lpSurface;
}

void DDRAW_Unlock(void)
{
    DDRAW_back->Unlock(NULL);
}

void DDRAW_SetFps(int32_t on)
{
    DDRAW_showRate = on;
}

void DDRAW_ToggleFps(void)
{
    DDRAW_showRate = DDRAW_showRate ? 0 : 1;
}

// About once a second: frames counted since the last measurement over the time it took.
static void DDRAW_Measure(void)
{
    if ((DWORD)(GetTickCount() - DDRAW_lastTick) > 1000) {
        const DWORD elapsed = GetTickCount() - DDRAW_lastTick;
        DDRAW_rate = (float)((double)DDRAW_frameCount * 1000.0 / (double)elapsed);
        DDRAW_frameCount = 0;
        DDRAW_lastTick = GetTickCount();
    }
}

static void DDRAW_DrawRate(void)
{
    HDC dc;
    if (DDRAW_back->GetDC(&dc) != DD_OK)
        return;
    char text[32];
    snprintf(text, sizeof text, "%3.1f fps", (double)DDRAW_rate);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x00FFFFFF);
    TextOutA(dc, 0, 0, text, (int)strlen(text));
    DDRAW_back->ReleaseDC(dc);
}

void DDRAW_Flip(void)
{
    // Saturates rather than overflowing when the read-out stays hidden for billions of frames.
    if (DDRAW_frameCount < INT32_MAX)
        DDRAW_frameCount++;
    if (DDRAW_showRate == 1) {
        DDRAW_Measure();
        DDRAW_DrawRate();
    }

    HRESULT result;
    do
        result = DDRAW_primary->Flip(NULL, 0);
    while (result == DDERR_WASSTILLDRAWING);
    DDRAW_RestoreIfLost(result);
}
