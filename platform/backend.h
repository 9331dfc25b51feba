// The one seam between the software core (win32.cpp, ddraw.cpp, font.cpp) and the
// back-end that shows its frames. Each program links exactly one back-end: the
// SDL2 window or the headless stand-in.
#ifndef FXPLATFORM_BACKEND_H
#define FXPLATFORM_BACKEND_H

#include <stdint.h>

#include <ddraw.h>
#include <windows.h>

// Calls a back-end may fail on purpose; the headless back-end's fault plan uses them.
enum class FaultPoint {
    RegisterClass,
    CreateWindow,
    DirectDrawCreate,
    SetCooperativeLevel,
    SetDisplayMode,
    CreateSurface,
    GetAttachedSurface,
    Lock,
    GetDC,
    Flip,
    Count
};

// Implemented by each back-end, called by the core.
namespace backend {

bool OpenDevice();                  // false when there is no display at all
void DesktopSize(int32_t* width, int32_t* height);
bool OffersMode(int32_t width, int32_t height, int32_t bpp);
bool SetMode(int32_t width, int32_t height, int32_t bpp);
int32_t Pitch(int32_t width);      // bytes per surface row of 32-bit pixels, at least width * 4
// The new front surface after a flip: the back-end shows it before returning.
void Present(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
void WindowShown(const char* title); // the popup appears over the whole screen and is activated
void ShowCursor(bool visible);
void SystemCommand(UINT command);   // a system command that reached default processing
void Pump();                        // hands pending input to the core
void Wait();                        // returns once input may be pending
uint32_t Milliseconds();            // wraps modulo 2^32
void ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style);
HRESULT Fault(FaultPoint point);    // DD_OK to go ahead; counts the call

}  // namespace backend

// Offered by the core to back-ends (and to tests through the headless controls).
namespace core {

// Input arrives as Windows delivers it: keys and close requests through the queue,
// activation and cursor queries sent straight to the window procedure.
void PostToWindow(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam);
bool HasWindow();

// What switching away from exclusive mode does to every surface.
void LoseSurfaces();

struct SurfaceView {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
};
// The flipping pair's memory, or null pixels before it exists.
SurfaceView FrontSurface();
SurfaceView BackSurface();
bool DisplayMode(int32_t* width, int32_t* height);

// Calls the program's WinMain as Windows starts a GUI program: an instance handle,
// no previous instance, an empty command line, the normal show command. Inline, so
// that only what starts a whole program (main, tests, tools) needs a WinMain.
struct Instance {};
inline int StartProgram()
{
    static Instance instance;
    static char commandLine[] = "";
    return WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, commandLine, SW_SHOWNORMAL);
}

}  // namespace core

#endif
