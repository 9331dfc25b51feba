// The headless back-end: no window at all. Time is virtual, input comes from a
// script, failures come from a plan, and presented frames are kept on request.
// It never blocks: waiting with nothing left to deliver ends the run with an error.
#include "headless.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// The clock is read by the sound device's side too (its watcher thread), which it wakes as
// it moves, as a real device's side wakes while it plays. Never destroyed: the watcher may
// still wait while the program ends.
std::atomic<uint32_t> clockMs;
std::mutex& clockLock = *new std::mutex;
std::condition_variable& clockMoved = *new std::condition_variable;

void MoveClock(uint32_t ms)
{
    {
        std::lock_guard<std::mutex> hold(clockLock);
        clockMs = ms;
    }
    clockMoved.notify_all();
}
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
std::atomic<int64_t> calls[(int)FaultPoint::Count];  // the device's side makes some

bool keepFrames;
std::vector<platform::Picture> frames;
uint64_t presented;
uint64_t frameLimit = 10000;
core::SurfaceView front{nullptr, 0, 0, 0};
std::function<void(uint64_t)> presentHook;
bool cursorVisible = true;
uint64_t waits;
uint64_t passesSincePresent;

// The virtual sound device: it plays at its rate by the virtual clock (silence where it was
// given nothing in time), and keeps what it was given on request.
struct Sound {
    bool open = false;
    int32_t rate = 0;
    uint32_t openedAt = 0;
    uint32_t heldMs = 0;  // held since the open, not counting a hold going on
    bool held = false;
    uint32_t heldAt = 0;
};
Sound sound;
bool keepSound;
// What the device was given and told, kept for the tests: the device's side adds to it.
std::mutex& soundLock = *new std::mutex;
std::vector<int16_t> soundKept;
uint64_t soundStep = 1;
uint64_t soundPerMille = 1000;  // the device's own clock against the virtual one
std::vector<size_t> soundClears;
const uint64_t kPassLimit = 1000000;  // loop passes without a frame or a wait

[[noreturn]] void Stuck(const char* why)
{
    fprintf(stderr, "headless: %s (after %llu frames, %llu waits)\n", why, (unsigned long long)presented,
            (unsigned long long)waits);
    fflush(stderr);
    exit(headless::kStuckExitCode);
}

// Events for the core, in order: the script's, and the close button pressed by a control.
std::deque<backend::Event> outbox;
bool waiting;  // the core waits for input: events that come only then are due

bool Due(const headless::Event& e)
{
    return e.onWait ? waiting : e.frame <= presented;
}

// The script's next due event into the outbox; the clock and calls act at once, in their
// turn. A call may change the script, so each event is taken off first.
bool TakeDue()
{
    using E = headless::Event;
    while (outbox.empty() && !script.empty() && Due(script.front())) {
        headless::Event e = std::move(script.front());
        script.pop_front();
        switch (e.kind) {
        case E::Activate: outbox.push_back({.kind = backend::Event::Kind::Activate, .active = e.active}); break;
        case E::Key:
            outbox.push_back({.kind = backend::Event::Kind::Key, .key = e.key, .repeat = e.repeat, .mods = e.mods});
            break;
        case E::Close: outbox.push_back({backend::Event::Kind::Close}); break;
        case E::Pointer: outbox.push_back(e.pointer); break;
        case E::LoseSurfaces: outbox.push_back({backend::Event::Kind::SurfacesLost}); break;
        case E::SetClock: MoveClock(e.ms); break;
        case E::Call: e.call(); break;
        }
    }
    return !outbox.empty();
}

headless::Event Make(headless::Event::Kind kind)
{
    headless::Event e;
    e.kind = kind;
    return e;
}

// ---------------------------------------------------------------- the driver

bool Open()
{
    return !noDevice;
}

bool DesktopSize(int32_t* width, int32_t* height)
{
    *width = desktopWidth;
    *height = desktopHeight;
    return true;
}

bool ShowWindow(const char*, bool)
{
    return false;
}

void Present(const core::SurfaceView& view)
{
    presented++;
    passesSincePresent = 0;
    front = view;
    if (keepFrames)
        frames.push_back(platform::Capture(front));
    if (presentHook)
        presentHook(presented);
    if (presented > frameLimit)
        Stuck("the frame limit was reached and the program has not quit; does the script close it?");
}

// The window is the desktop's size; its layer is kept as drawn, as a window's texture is.
platform::Picture layerShown;
core::Placement pictureShownAt{0, 0, 0, 0};

void PresentLayer(const core::SurfaceView& view, void (*draw)(backend::Layer* layer))
{
    platform::Picture& l = layerShown;
    backend::Layer layer;
    layer.cleared = l.width != desktopWidth || l.height != desktopHeight;
    if (layer.cleared) {
        l.width = desktopWidth;
        l.height = desktopHeight;
        l.pixels.assign((size_t)desktopWidth * (size_t)desktopHeight, 0);
    }
    layer.pixels = {(uint8_t*)l.pixels.data(), l.width * 4, l.width, l.height};
    layer.picture = core::Fit(l.width, l.height, view.width, view.height);
    layer.changed = {0, 0, 0, 0};
    draw(&layer);
    pictureShownAt = layer.picture;
    ::Present(view);  // (not core::Present, which ADL would find too)
}

// One pass of the loop looks until nothing is left; only that look counts as a pass.
bool Pump(backend::Event* event)
{
    if (!TakeDue()) {
        waiting = false;
        if (++passesSincePresent > kPassLimit)
            Stuck("the loop keeps running without presenting a frame or waiting");
        return false;
    }
    *event = outbox.front();
    outbox.pop_front();
    return true;
}

void Wait()
{
    waits++;
    passesSincePresent = 0;
    waiting = true;
    if (outbox.empty() && (script.empty() || !Due(script.front())))
        Stuck("WaitMessage would block forever: no scripted input is left to deliver");
}

// Message boxes are recorded and printed by the core; nobody is there to dismiss one.
void MessageBox(const char*, const char*, bool)
{
}

uint32_t Milliseconds()
{
    return clockMs;
}

bool OffersMode(int32_t width, int32_t height, int32_t bpp)
{
    if (!modesGiven)
        return true;
    for (const headless::Mode& m : modes)
        if (m.width == width && m.height == height && m.bpp == bpp)
            return true;
    return false;
}

int32_t Pitch(int32_t width)
{
    return pitchBytes > width * 4 ? pitchBytes : width * 4;
}

bool ActivatesOnShow()
{
    return activateOnShow;
}

void ShowCursor(bool visible)
{
    cursorVisible = visible;
}

HRESULT Fault(FaultPoint point)
{
    const int64_t call = ++calls[(int)point];
    for (const PlannedFault& f : faults)
        if (f.point == point && call >= f.first && call - f.first < f.count)
            return f.result;
    return DD_OK;
}

bool SoundOpen(int32_t rate)
{
    sound = Sound{true, rate, clockMs};
    sound.held = true;
    sound.heldAt = clockMs;
    std::lock_guard<std::mutex> hold(soundLock);
    soundKept.clear();
    soundClears.clear();
    return true;
}

void SoundQueue(const int16_t* frames, int32_t count)
{
    if (!keepSound)
        return;
    std::lock_guard<std::mutex> hold(soundLock);
    soundKept.insert(soundKept.end(), frames, frames + (size_t)count * 2);
}

uint64_t SoundPlayed()
{
    const uint32_t now = sound.held ? sound.heldAt : clockMs.load();
    const uint64_t ms = (uint32_t)(now - sound.openedAt - sound.heldMs);
    return ms * (uint64_t)sound.rate * soundPerMille / 1000000u / soundStep * soundStep;
}

void SoundPause(bool paused)
{
    if (paused && !sound.held)
        sound.heldAt = clockMs;
    if (!paused && sound.held)
        sound.heldMs += clockMs - sound.heldAt;
    sound.held = paused;
}

// The virtual device plays by the clock whatever it holds: what it drops is only noted.
void SoundClear()
{
    std::lock_guard<std::mutex> hold(soundLock);
    soundClears.push_back(soundKept.size() / 2);
}

// The device's side: it has played more once the clock moved (looked at every 20 ms of real
// time too, as a device's side is woken whether or not it has played a block).
void SoundWait()
{
    std::unique_lock<std::mutex> hold(clockLock);
    const uint32_t seen = clockMs;
    clockMoved.wait_for(hold, std::chrono::milliseconds(20), [&] { return clockMs != seen; });
}

// The plan is in place before anything runs: a fault may fail the very first call.
void Start()
{
    core::SetFaultPlan(Fault);
}

}  // namespace

const backend::Driver backend::driver = {
    .open = Open,
    .desktopSize = DesktopSize,
    .showWindow = ShowWindow,
    .present = Present,
    .pump = Pump,
    .wait = Wait,
    .messageBox = MessageBox,
    .milliseconds = Milliseconds,
    .offersMode = OffersMode,
    .pitch = Pitch,
    .activatesOnShow = ActivatesOnShow,
    .showCursor = ShowCursor,
    .start = Start,
    .soundOpen = SoundOpen,
    .soundQueue = SoundQueue,
    .soundPlayed = SoundPlayed,
    .soundPause = SoundPause,
    .soundClear = SoundClear,
    .soundWait = SoundWait,
    .presentLayer = PresentLayer,
};

// ---------------------------------------------------------------- the controls

void headless::SetClock(uint32_t ms) { MoveClock(ms); }
void headless::AdvanceClock(uint32_t ms) { MoveClock(clockMs + ms); }

headless::Event headless::ActivateApp(bool active)
{
    Event e = Make(Event::Activate);
    e.active = active;
    return e;
}

headless::Event headless::KeyDown(backend::Key key)
{
    Event e = Make(Event::Key);
    e.key = key;
    return e;
}

headless::Event headless::KeyRepeat(backend::Key key)
{
    Event e = KeyDown(key);
    e.repeat = true;
    return e;
}

headless::Event headless::CloseRequest() { return Make(Event::Close); }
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

void headless::KeepSound(bool on) { keepSound = on; }
void headless::SoundSteps(int32_t frames) { soundStep = frames > 1 ? (uint64_t)frames : 1; }
void headless::SoundSpeed(int32_t perMille) { soundPerMille = perMille > 0 ? (uint64_t)perMille : 1000; }
int32_t headless::SoundRate() { return sound.open ? sound.rate : 0; }
std::vector<int16_t> headless::SoundGiven()
{
    std::lock_guard<std::mutex> hold(soundLock);
    return soundKept;
}

size_t headless::SoundFramesGiven()
{
    std::lock_guard<std::mutex> hold(soundLock);
    return soundKept.size() / 2;
}

std::vector<size_t> headless::SoundCleared()
{
    std::lock_guard<std::mutex> hold(soundLock);
    return soundClears;
}

headless::Event headless::PointerMove(int32_t x, int32_t y, bool held)
{
    Event e = Make(Event::Pointer);
    e.pointer = {.kind = backend::Event::Kind::Pointer, .x = x, .y = y, .down = held};
    return e;
}

headless::Event headless::Button(int32_t x, int32_t y, bool down, uint8_t mods)
{
    Event e = Make(Event::Pointer);
    e.pointer = {.kind = backend::Event::Kind::Button, .mods = mods, .x = x, .y = y, .down = down};
    return e;
}

headless::Event headless::Wheel(int32_t x, int32_t y, int32_t notches)
{
    Event e = Make(Event::Pointer);
    e.pointer = {.kind = backend::Event::Kind::Wheel, .x = x, .y = y, .wheel = notches};
    return e;
}

const platform::Picture& headless::LayerShown() { return layerShown; }
core::Placement headless::PictureShownAt() { return pictureShownAt; }

void headless::RequestClose() { outbox.push_back({backend::Event::Kind::Close}); }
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
const std::vector<platform::Picture>& headless::Frames() { return frames; }
uint64_t headless::FramesPresented() { return presented; }
core::SurfaceView headless::Front() { return front; }
void headless::OnPresent(std::function<void(uint64_t)> hook) { presentHook = std::move(hook); }
void headless::SetFrameLimit(uint64_t limit) { frameLimit = limit; }
bool headless::CursorVisible() { return cursorVisible; }
uint64_t headless::Waits() { return waits; }
