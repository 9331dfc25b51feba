// The one seam between the software core (win32.cpp, ddraw.cpp, font.cpp) and the
// back-end that shows its frames. Each program links exactly one back-end, which
// defines backend::driver: seven calls it must fill, and optional hooks that the core
// fills with its own policy when they are left null. Input flows one way: the back-end
// reports what happened in its own words (a key, an activation, a close request) as
// events that pump returns, and the core turns them into Win32 messages; a back-end
// knows nothing of Win32 and calls nothing of the core but the shared rules at the end.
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

// Where a back-end that scales shows a picture on a screen: the largest whole scale that
// fits (at least 1, so a screen smaller than the picture crops it), centred.
struct Placement {
    int32_t x, y, width, height;
};
Placement Fit(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth, int32_t pictureHeight);

}  // namespace core

namespace backend {

// The keys a back-end reports: those the programs and their tools use, letters and
// digits. Letters and digits are consecutive (Key(int(Key::A) + n) is the n-th letter).
// Plus is the key that bears + (on many layouts '=' unshifted), Minus and Period likewise;
// those from PageUp on are the live runner's editing keys, which the web back-end leaves to
// the browser.
enum class Key : uint8_t {
    Escape = 1, Space, Enter, Backspace, Tab, Left, Right, Up, Down, F1,
    PageUp, PageDown, Delete, Plus, Minus, Period,
    A = 32, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0 = 64, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
};

// What happened at the screen, as the back-end saw it.
struct Event {
    enum class Kind : uint8_t { Key, Activate, Close, Pointer, SurfacesLost, Button, Wheel };
    Kind kind;
    Key key = Key(0);     // Key: the key that went down
    bool repeat = false;  // Key: it repeats while held
    bool active = false;  // Activate: the program gained (true) or lost the foreground
    uint8_t mods = 0;     // Key, Button, Wheel: the modifiers held (kShift, kCtrl, kAlt), where known
    int32_t x = -1, y = -1;  // Pointer, Button, Wheel: where the pointer is, in the window's own pixels
    bool down = false;       // Button: pressed (else let go); Pointer: the left button is held
    int32_t wheel = 0;       // Wheel: notches, away from the user positive
};
enum Modifier : uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };
// Close: the user asked to close the window. Pointer: the pointer moved over the window.
// SurfacesLost: every surface lost, as when leaving exclusive mode. Button: the left button.

// A tool's drawing at the window's own pixels (the live runner's panels), shown over the
// picture: 0xAARRGGBB, the alpha it is seen with (0: the picture or the black shows).
struct Layer {
    core::SurfaceView pixels;   // the window's size; what was drawn stays from one present to the next
    bool cleared;               // the pixels are new (a first present, a new window size), all transparent
    core::Placement picture;    // where the picture shows: as the back-end would place it; the tool may move it
    core::Placement changed;    // what the tool drew, which the back-end shows anew (0 x 0: nothing)
};

struct Driver {
    // ---- Required.
    bool (*open)();                                        // a screen shows frames; false fails the device
    bool (*desktopSize)(int32_t* width, int32_t* height);  // the screen's size; false when there is none
    // The popup appears over the whole screen, or windowed: an ordinary window among others.
    // True when it appeared under the pointer (the core then asks it for a cursor).
    bool (*showWindow)(const char* title, bool windowed);
    void (*present)(const core::SurfaceView& front);       // shows the new front surface before returning
    bool (*pump)(Event* event);                            // the next pending event; false when none is left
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
    void (*start)() = nullptr;  // once, before any other call (the headless one plans its faults): nothing

    // Sound output, all five or none; a back-end without them has no device (the program then
    // runs silent on its clock). Samples are 16-bit stereo frames at the rate asked for.
    bool (*soundOpen)(int32_t rate) = nullptr;                               // a device, held: false
    void (*soundQueue)(const int16_t* frames, int32_t count) = nullptr;      // plays them after the rest
    uint64_t (*soundPlayed)() = nullptr;  // frames heard since the open (queued less what waits), never falling
    void (*soundPause)(bool paused) = nullptr;  // holds or runs the output (either again is harmless)
    void (*soundClear)() = nullptr;             // drops what waits to be played (what is under way ends)
    // Returns once the device may have played more, from a thread of the core's own: given by a
    // device that plays in real time, so that a program's feeder is woken from the device's side.
    // Null: the device moves only with the program's clock (the virtual one).
    void (*soundWait)() = nullptr;
    // A layer at the window's own pixels over the picture, for a tool's panels: presents front
    // as present does, and over the window the layer, which draw is given to draw on first.
    // Null: no layer (platform::SetLayer says so to the tool).
    void (*presentLayer)(const core::SurfaceView& front, void (*draw)(Layer* layer)) = nullptr;
    // For a device that plays in real time where the core has no threads (the page): the
    // back-end calls `played` from its own events as it plays, never from inside a call of
    // the core's. Null: nothing.
    void (*soundNotify)(void (*played)()) = nullptr;
};

// Defined by the back-end the program links.
extern const Driver driver;

}  // namespace backend

#endif
