// The one seam between the software core (win32.cpp, ddraw.cpp, font.cpp) and the
// back-end that shows its frames. Each program links exactly one back-end, which
// defines backend::driver: seven calls it must fill, and optional hooks that the core
// fills with its own policy when they are left null. The back-end speaks in its own
// words (a key, an activation, a close request) through the up-calls below; the core
// turns them into Win32 messages, so a back-end needs to know nothing of Win32.
#ifndef FXPLATFORM_BACKEND_H
#define FXPLATFORM_BACKEND_H

#include <stdint.h>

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

// The keys a back-end reports: those the programs and their tools use, letters and
// digits. Letters and digits are consecutive (Key(int(Key::A) + n) is the n-th letter).
enum class Key : uint8_t {
    Escape = 1, Space, Enter, Backspace, Tab, Left, Right, Up, Down, F1,
    A = 32, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0 = 64, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
};

struct Driver {
    // ---- Required.
    bool (*open)();                                        // a screen shows frames; false fails the device
    bool (*desktopSize)(int32_t* width, int32_t* height);  // the screen's size; false when there is none
    void (*showWindow)(const char* title);                 // the program's popup appears over the whole screen
    void (*present)(const core::SurfaceView& front);       // shows the new front surface before returning
    void (*pump)();                                        // hands pending input to the core through the up-calls
    void (*wait)();                                        // returns once input may be pending; no busy loop
    void (*messageBox)(const char* text, const char* caption, bool warning);  // modal; the core also prints it

    // ---- Optional: null takes the core's default, given after each.
    uint32_t (*milliseconds)() = nullptr;  // ms since the system started, wrapping: the system's clock
    // Which of the sizes up to the desktop at 32 bpp the screen offers (the core offers no other): all.
    bool (*offersMode)(int32_t width, int32_t height, int32_t bpp) = nullptr;
    bool (*setMode)(int32_t width, int32_t height) = nullptr;  // prepares to show frames of that size: true
    int32_t (*pitch)(int32_t width) = nullptr;                 // surface row bytes, at least width * 4: width * 4
    bool (*activatesOnShow)() = nullptr;                       // a shown window becomes the active one: true
    void (*showCursor)(bool visible) = nullptr;                // nothing
    void (*exited)(int code) = nullptr;                        // WinMain returned this code: nothing
};

// Defined by the back-end the program links.
extern const Driver driver;

}  // namespace backend

namespace core {

// Up-calls a back-end may make while the core runs (from pump, wait or showWindow).
void KeyDown(backend::Key key, bool repeat);  // a key went down, or repeats while held
void Activate(bool active);                   // the program gained or lost the foreground
void CloseRequested();                        // the user asked to close the window
void PointerMoved();                          // the pointer moved over the window
void SurfacesLost();                          // every surface lost, as when leaving exclusive mode

// Where a back-end that scales shows a picture on a screen: the largest whole scale that
// fits (at least 1, so a screen smaller than the picture crops it), centred.
struct Placement {
    int32_t x, y, width, height;
};
Placement Fit(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth, int32_t pictureHeight);

}  // namespace core

#endif
