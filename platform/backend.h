// The one seam between the software core (win32.cpp, ddraw.cpp, font.cpp) and the
// back-end that shows its frames. Each program links exactly one back-end, which
// defines backend::driver: eight calls it must fill, and optional hooks that the
// core fills with its own policy when they are left null. The back-end speaks in
// its own words (a key, an activation, a close request) through the up-calls below;
// the core turns them into Win32 messages.
#ifndef FXPLATFORM_BACKEND_H
#define FXPLATFORM_BACKEND_H

#include <stdint.h>

#include <ddraw.h>
#include <windows.h>

// Where an optional fault hook may fail a call on purpose (the headless back-end's fault plan).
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
    GetMessage,
    Count
};

namespace core {

// Surface memory: 32-bit pixels 0x??RRGGBB, rows pitch bytes apart.
struct SurfaceView {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
};

}  // namespace core

namespace backend {

struct Driver {
    // ---- Required.
    bool (*open)();                                     // a screen shows frames; false fails the device
    bool (*desktopSize)(int32_t* width, int32_t* height);  // the screen's size; false when there is none
    void (*showWindow)(const char* title);              // the program's popup appears over the whole screen
    void (*present)(const core::SurfaceView& front);    // shows the new front surface before returning
    void (*pump)();                                     // hands pending input to the core through the up-calls
    void (*wait)();                                     // returns once input may be pending; no busy loop
    void (*messageBox)(const char* text, const char* caption, UINT style);  // modal; the core also prints it

    // ---- Optional: null takes the core's default, given after each.
    uint32_t (*milliseconds)() = nullptr;                   // ms since the system started, wrapping: the system's clock
    // Which of the sizes up to the desktop at 32 bpp the screen offers (the core offers no other): all.
    bool (*offersMode)(int32_t width, int32_t height, int32_t bpp) = nullptr;
    bool (*setMode)(int32_t width, int32_t height) = nullptr;  // prepares to show frames of that size: true
    int32_t (*pitch)(int32_t width) = nullptr;               // surface row bytes, at least width * 4: width * 4
    bool (*activatesOnShow)() = nullptr;                     // a shown window becomes the active one: true
    void (*showCursor)(bool visible) = nullptr;              // nothing
    void (*systemCommand)(UINT command) = nullptr;           // a command left to default processing: nothing
    HRESULT (*fault)(FaultPoint point) = nullptr;            // DD_OK (no faults)
    void (*exited)(int code) = nullptr;                      // WinMain returned this code: nothing
};

// Defined by the back-end the program links.
extern const Driver driver;

}  // namespace backend

// Up-calls a back-end may make while the core runs (from pump, wait or showWindow).
namespace core {

void KeyDown(WPARAM virtualKey, bool repeat);  // a key went down, or repeats while held
void Activate(bool active);                   // the program gained or lost the foreground
void CloseRequested();                        // the user asked to close the window
void PointerMoved();                          // the pointer moved over the window
void SurfacesLost();                          // every surface lost, as when leaving exclusive mode

}  // namespace core

#endif
