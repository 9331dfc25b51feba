// Controls of the headless back-end: a virtual clock, an input script, a fault
// plan and a record of everything shown. Tests, the capture tool and the
// benchmarks drive whole programs through WinMain with these.
#ifndef FXPLATFORM_HEADLESS_H
#define FXPLATFORM_HEADLESS_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "../faults.h"
#include "../views.h"

namespace headless {

// Exit status when a run cannot go on: the loop would wait forever, or never quits.
const int kStuckExitCode = 86;

// --- The virtual millisecond clock behind timeGetTime and GetTickCount.
void SetClock(uint32_t ms);
void AdvanceClock(uint32_t ms);  // wraps modulo 2^32

// --- The input script: events are delivered in order, each once its trigger is met.
struct Event {
    enum Kind { Activate, Key, Close, SetClock, LoseSurfaces, Call, Pointer } kind = Call;
    backend::Event pointer{};  // Pointer: the move, button or wheel as the back-end reports it
    backend::Key key = backend::Key::Escape;
    uint8_t mods = 0;  // Key: backend::kShift, kCtrl
    bool repeat = false;  // Key: a held key's repeat
    bool active = false;
    uint32_t ms = 0;
    std::function<void()> call;
    uint64_t frame = 0;   // delivered once this many frames were presented...
    bool onWait = false;  // ...or only inside WaitMessage (the program is idle)

    Event& At(uint64_t frames) { frame = frames; return *this; }
    Event& OnWait() { onWait = true; return *this; }
    Event& With(uint8_t modifiers) { mods = modifiers; return *this; }
};
Event ActivateApp(bool active);    // the program gains or loses the foreground
Event KeyDown(backend::Key key);   // a key press
Event KeyRepeat(backend::Key key);  // a held key's repeat
Event CloseRequest();              // the window's close button
// The pointer at (x, y) of the window (the desktop's size): moved (the left button held or
// not), the left button pressed or let go, the wheel turned by notches (away: positive).
Event PointerMove(int32_t x, int32_t y, bool held = false);
Event Button(int32_t x, int32_t y, bool down, uint8_t mods = 0);
Event Wheel(int32_t x, int32_t y, int32_t notches);
Event ClockAt(uint32_t ms);
Event LoseAllSurfaces();
Event Call(std::function<void()> call);
void Script(std::vector<Event> events);  // appended to what is left
void RequestClose();                     // the close button, now

// Showing the window activates it, as on a desktop; off, activation comes only from the script.
void ActivateOnShow(bool on);

// --- The display.
void SetDesktop(int32_t width, int32_t height);
struct Mode {
    int32_t width, height, bpp;
};
void OfferModes(std::vector<Mode> modes);  // default: the core's, any size up to the desktop at 32 bpp
void RemoveDevice();                        // no display device at all
void SetPitch(int32_t bytes);               // surface rows this long, when wider than a row

// --- The fault plan: calls first .. first+count-1 (counted from 1) of a point fail
// with the given result (a plain failure for the Win32 points).
void FailCalls(FaultPoint point, int64_t first, int64_t count, HRESULT result = DDERR_GENERIC);
int64_t Calls(FaultPoint point);

// --- A tool's layer (backend::Layer): the window is the desktop's size. The layer's pixels
// as last presented (0xAARRGGBB, empty before), and where the picture was placed under it.
const platform::Picture& LayerShown();
core::Placement PictureShownAt();

// --- What was shown.
void KeepFrames(bool on);  // off by default: presenting copies nothing
const std::vector<platform::Picture>& Frames();
uint64_t FramesPresented();
core::SurfaceView Front();                                    // the front surface now
void OnPresent(std::function<void(uint64_t frame)> hook);  // after each present
void SetFrameLimit(uint64_t frames);                          // a run past it ends as stuck

// --- The sound device: it plays by the virtual clock at the rate it was opened with (each
// millisecond that rate's thousandth of frames), whether it was given them in time or not.
void KeepSound(bool on);                    // off by default: what is played is not kept
void SoundSteps(int32_t frames);            // it tells its position in steps this long, as devices do: 1
void SoundSpeed(int32_t perMille);          // its own clock, per mille of the virtual one (a crystal's drift): 1000
int32_t SoundRate();                        // 0 until the device is opened
std::vector<int16_t> SoundGiven();  // the stereo frames given to it, kept on request (a copy)
size_t SoundFramesGiven();          // how many
std::vector<size_t> SoundCleared();  // where in them it was told to drop what waited

bool CursorVisible();
uint64_t Waits();

}  // namespace headless

#endif
