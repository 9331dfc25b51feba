// The headless back-end: no window at all. Time is virtual, input comes from a
// script, failures come from a plan, and presented frames are kept on request.
// It never blocks: waiting with nothing left to deliver ends the run with an error.
#include "headless.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>

namespace {

uint32_t clockMs;
std::deque<headless::Event> script;
bool activateOnShow = true;
int32_t desktopWidth = 1920, desktopHeight = 1080;
bool modesGiven;
std::vector<headless::Mode> modes;
bool noDevice;
int32_t pitchBytes;

struct PlannedFault {
    FaultPoint point;
    int64_t first, count;
    HRESULT result;
};
std::vector<PlannedFault> faults;
int64_t calls[(int)FaultPoint::Count];

bool keepFrames;
std::vector<headless::Frame> frames;
uint64_t presented;
uint64_t frameLimit = 10000;
core::SurfaceView front{nullptr, 0, 0, 0};
std::function<void(uint64_t)> presentHook;
std::vector<headless::MessageBoxRecord> boxes;
bool cursorVisible = true;
std::vector<UINT> systemCommands;
uint64_t waits;
uint64_t passesSincePresent;
const uint64_t kPassLimit = 1000000;  // loop passes without a frame or a wait

[[noreturn]] void Stuck(const char* why)
{
    fprintf(stderr, "headless: %s (after %llu frames, %llu waits)\n", why, (unsigned long long)presented,
            (unsigned long long)waits);
    fflush(stderr);
    exit(headless::kStuckExitCode);
}

void Deliver(const headless::Event& e)
{
    using E = headless::Event;
    switch (e.kind) {
    case E::Activate: core::SendToWindow(WM_ACTIVATEAPP, e.wParam, 0); break;
    case E::Key:
    case E::Close:
    case E::Post: core::PostToWindow(e.message, e.wParam, e.lParam); break;
    case E::Send: core::SendToWindow(e.message, e.wParam, e.lParam); break;
    case E::SetClock: clockMs = e.ms; break;
    case E::LoseSurfaces: core::LoseSurfaces(); break;
    case E::Call: e.call(); break;
    }
}

bool Due(const headless::Event& e, bool waiting)
{
    return e.onWait ? waiting : e.frame <= presented;
}

// Delivery may run window procedures that change the script; take each event off first.
void DeliverDue(bool waiting)
{
    while (!script.empty() && Due(script.front(), waiting)) {
        headless::Event e = std::move(script.front());
        script.pop_front();
        Deliver(e);
    }
}

headless::Event Make(headless::Event::Kind kind, UINT message = 0, WPARAM wParam = 0, LPARAM lParam = 0)
{
    headless::Event e;
    e.kind = kind;
    e.message = message;
    e.wParam = wParam;
    e.lParam = lParam;
    return e;
}

}  // namespace

// ---------------------------------------------------------------- the back-end

bool backend::OpenDevice()
{
    return !noDevice;
}

void backend::DesktopSize(int32_t* width, int32_t* height)
{
    *width = desktopWidth;
    *height = desktopHeight;
}

bool backend::OffersMode(int32_t width, int32_t height, int32_t bpp)
{
    if (!modesGiven)
        return bpp == 32 && width <= desktopWidth && height <= desktopHeight;
    for (const headless::Mode& m : modes)
        if (m.width == width && m.height == height && m.bpp == bpp)
            return true;
    return false;
}

bool backend::SetMode(int32_t, int32_t, int32_t bpp)
{
    return bpp == 32;  // the core's surfaces are 32-bit
}

int32_t backend::Pitch(int32_t width)
{
    return pitchBytes > width * 4 ? pitchBytes : width * 4;
}

void backend::Present(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height)
{
    presented++;
    passesSincePresent = 0;
    front = core::SurfaceView{const_cast<uint8_t*>(pixels), pitch, width, height};
    if (keepFrames)
        frames.push_back(headless::Capture(front));
    if (presentHook)
        presentHook(presented);
    if (presented > frameLimit)
        Stuck("the frame limit was reached and the program has not quit; does the script close it?");
}

void backend::WindowShown(const char*)
{
    if (activateOnShow)
        core::SendToWindow(WM_ACTIVATEAPP, TRUE, 0);
}

void backend::ShowCursor(bool visible)
{
    cursorVisible = visible;
}

void backend::SystemCommand(UINT command)
{
    systemCommands.push_back(command);
}

void backend::Pump()
{
    if (++passesSincePresent > kPassLimit)
        Stuck("the loop keeps running without presenting a frame or waiting");
    DeliverDue(false);
}

void backend::Wait()
{
    waits++;
    passesSincePresent = 0;
    if (script.empty() || !Due(script.front(), true))
        Stuck("WaitMessage would block forever: no scripted input is left to deliver");
    DeliverDue(true);
}

uint32_t backend::Milliseconds()
{
    return clockMs;
}

void backend::ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style)
{
    boxes.push_back({owner, text, caption, style});
}

HRESULT backend::Fault(FaultPoint point)
{
    const int64_t call = ++calls[(int)point];
    for (const PlannedFault& f : faults)
        if (f.point == point && call >= f.first && call - f.first < f.count)
            return f.result;
    return DD_OK;
}

// ---------------------------------------------------------------- the controls

void headless::SetClock(uint32_t ms) { clockMs = ms; }
void headless::AdvanceClock(uint32_t ms) { clockMs += ms; }
uint32_t headless::Clock() { return clockMs; }

headless::Event headless::ActivateApp(bool active) { return Make(Event::Activate, WM_ACTIVATEAPP, active); }
headless::Event headless::KeyDown(WPARAM virtualKey) { return Make(Event::Key, WM_KEYDOWN, virtualKey); }
headless::Event headless::CloseRequest() { return Make(Event::Close, WM_CLOSE); }
headless::Event headless::PostMessage(UINT m, WPARAM w, LPARAM l) { return Make(Event::Post, m, w, l); }
headless::Event headless::SendMessage(UINT m, WPARAM w, LPARAM l) { return Make(Event::Send, m, w, l); }
headless::Event headless::LoseAllSurfaces() { return Make(Event::LoseSurfaces); }

headless::Event headless::ClockAt(uint32_t ms)
{
    Event e = Make(Event::SetClock);
    e.ms = ms;
    return e;
}

headless::Event headless::Call(std::function<void()> call)
{
    Event e = Make(Event::Call);
    e.call = std::move(call);
    return e;
}

void headless::Script(std::vector<Event> events)
{
    for (Event& e : events)
        script.push_back(std::move(e));
}

size_t headless::ScriptLeft() { return script.size(); }
void headless::ActivateOnShow(bool on) { activateOnShow = on; }

void headless::SetDesktop(int32_t width, int32_t height)
{
    desktopWidth = width;
    desktopHeight = height;
}

void headless::OfferModes(std::vector<Mode> offered)
{
    modes = std::move(offered);
    modesGiven = true;
}

void headless::RemoveDevice() { noDevice = true; }
void headless::SetPitch(int32_t bytes) { pitchBytes = bytes; }

void headless::FailCalls(FaultPoint point, int64_t first, int64_t count, HRESULT result)
{
    faults.push_back({point, first, count, result});
}

int64_t headless::Calls(FaultPoint point) { return calls[(int)point]; }
void headless::KeepFrames(bool on) { keepFrames = on; }
const std::vector<headless::Frame>& headless::Frames() { return frames; }
uint64_t headless::FramesPresented() { return presented; }
core::SurfaceView headless::Front() { return front; }

headless::Frame headless::Capture(const core::SurfaceView& view)
{
    Frame f{view.width, view.height, std::vector<uint32_t>((size_t)view.width * (size_t)view.height)};
    for (int32_t y = 0; y < view.height; y++)
        memcpy(&f.pixels[(size_t)y * (size_t)view.width], view.pixels + (size_t)y * (size_t)view.pitch,
               (size_t)view.width * 4);
    return f;
}

void headless::OnPresent(std::function<void(uint64_t)> hook) { presentHook = std::move(hook); }
void headless::SetFrameLimit(uint64_t limit) { frameLimit = limit; }
const std::vector<headless::MessageBoxRecord>& headless::MessageBoxes() { return boxes; }
bool headless::CursorVisible() { return cursorVisible; }
const std::vector<UINT>& headless::SystemCommands() { return systemCommands; }
uint64_t headless::Waits() { return waits; }
