// The views' helpers that are not a record kept by the core.
#include "views.h"

#include <string.h>

// Copies a surface into a packed picture, and builds a window with a flipping pair through the
// ordinary Windows and DirectDraw calls. The two are independent and keep no state between calls.
platform::Picture platform::Capture(const core::SurfaceView& view)
{
    Picture p;
    p.width = view.width;
    p.height = view.height;
    p.pixels.resize((size_t)view.width * (size_t)view.height);
    // Pitch counts bytes and may exceed width * 4, so rows are copied singly: at width 640 and
    // pitch 2624, row 1 is read from byte 2624 and lands at pixel 640.
    for (int32_t y = 0; y < view.height; y++)
        memcpy(&p.pixels[(size_t)y * (size_t)view.width], view.pixels + (size_t)y * (size_t)view.pitch,
               (size_t)view.width * 4);
    return p;
}

bool platform::OpenDisplay(int32_t width, int32_t height, WNDPROC proc, Display* out)
{
    static const char kClass[] = "fxdisplay";
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    out->window = CreateWindowExA(0, kClass, kClass, WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                  GetSystemMetrics(SM_CYSCREEN), NULL, NULL, NULL, NULL);
    if (!out->window)
        return false;
    ShowWindow(out->window, SW_SHOWNORMAL);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    // Each step needs the one before it, and && stops at the first failure; steps not reached
    // leave their fields as the caller had them.
    return DirectDrawCreateEx(NULL, (LPVOID*)&out->device, IID_IDirectDraw7, NULL) == DD_OK &&
           out->device->SetCooperativeLevel(out->window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) == DD_OK &&
           out->device->SetDisplayMode((DWORD)width, (DWORD)height, 32, 0, 0) == DD_OK &&
           out->device->CreateSurface(&desc, &out->primary, NULL) == DD_OK &&
           out->primary->GetAttachedSurface(&caps, &out->back) == DD_OK;
}
