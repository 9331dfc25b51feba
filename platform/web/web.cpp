// The WebAssembly back-end: frames on a <canvas>, input from the page. WinMain keeps
// its blocking loop: with ASYNCIFY the flip yields to the browser until the next
// animation frame, and waiting yields until the page has input. The page (shell.html)
// holds the canvas, the queue of input and the message boxes.
#include <emscripten.h>
#include <wasm_simd128.h>

#include <string>
#include <vector>

#include "../backend.h"

namespace {

// Page events in the order they came, each a kind and a value (see shell.html): a key's
// value is a backend::Key.
enum Kind { kNone = 0, kKey = 1, kKeyRepeat = 2, kActive = 3, kInactive = 4, kPointer = 5 };

// The page's names for the kinds, and for the keys (KeyboardEvent.code): the page learns
// the numbers from here.
struct Named {
    const char* name;
    int value;
};
const Named kKinds[] = {
    {"Key", kKey}, {"KeyRepeat", kKeyRepeat}, {"Active", kActive}, {"Inactive", kInactive}, {"Pointer", kPointer},
};
using backend::Key;
const Named kKeys[] = {
    {"Escape", (int)Key::Escape}, {"Space", (int)Key::Space},        {"Enter", (int)Key::Enter},
    {"NumpadEnter", (int)Key::Enter}, {"Backspace", (int)Key::Backspace}, {"Tab", (int)Key::Tab},
    {"ArrowLeft", (int)Key::Left}, {"ArrowRight", (int)Key::Right},  {"ArrowUp", (int)Key::Up},
    {"ArrowDown", (int)Key::Down}, {"F1", (int)Key::F1},
};
// The editing keys (PageUp to Period) are the live runner's, which the page does not run: left
// to the browser, they keep scrolling and its zoom (Ctrl with - and =).

// {"kinds": {"Key": 1, ...}, "keys": {"Escape": 1, ..., "KeyA": 32, ..., "Digit0": 64, ...}}
std::string InputDefinition()
{
    auto entry = [](std::string* json, const std::string& name, int value) {
        *json += (json->back() == '{' ? "\"" : ", \"") + name + "\": " + std::to_string(value);
    };
    std::string json = "{\"kinds\": {";
    for (const Named& k : kKinds)
        entry(&json, k.name, k.value);
    json += "}, \"keys\": {";
    for (const Named& k : kKeys)
        entry(&json, k.name, k.value);
    for (int n = 0; n < 26; n++)
        entry(&json, std::string("Key") + char('A' + n), (int)Key::A + n);
    for (int n = 0; n < 10; n++)
        entry(&json, std::string("Digit") + char('0' + n), (int)Key::Digit0 + n);
    return json + "}}";
}

EM_JS(void, DefineInput, (const char* definition), { Module.fx.defineInput(UTF8ToString(definition)); });
EM_JS(int, TakeEvent, (), { return Module.fx.takeEvent(); });
EM_JS(int, EventValue, (), { return Module.fx.eventValue; });
EM_JS(int, ScreenWidth, (), { return screen.width; });
EM_JS(int, ScreenHeight, (), { return screen.height; });
EM_JS(void, HideCursor, (int hidden), { Module.fx.hideCursor(hidden); });
EM_JS(uint32_t, PageMilliseconds, (), { return Module.fx.milliseconds() >>> 0; });
// The page's size in device pixels.
EM_JS(int, PageWidth, (), { return Math.floor(innerWidth * devicePixelRatio); });
EM_JS(int, PageHeight, (), { return Math.floor(innerHeight * devicePixelRatio); });
EM_JS(void, PutFrame, (const uint32_t* rgba, int width, int height, int x, int y, int shownWidth, int shownHeight),
      { Module.fx.putFrame(HEAPU8, rgba, width, height, x, y, shownWidth, shownHeight); });
EM_JS(void, Ended, (int code), { Module.fx.ended(code); });
// The flip's wait, once a frame: the page calls wakeUp itself, with no async function and
// no promises in between.
EM_JS(void, NextAnimationFrame, (), { Asyncify.handleSleep((wakeUp) => Module.fx.nextFrame(wakeUp)); });
EM_ASYNC_JS(void, InputArrives, (), { await Module.fx.inputArrives(); });
// Web Audio (shell.html): the first frame's flip waits for the click that lets the page play sound.
EM_ASYNC_JS(int, SoundStarts, (int rate), { return await Module.fx.soundOpen(rate); });
EM_JS(void, SoundPut, (const int16_t* frames, int count), { Module.fx.soundQueue(HEAP16, frames >> 1, count); });
EM_JS(double, SoundHeard, (), { return Module.fx.soundPlayed(); });
EM_JS(void, SoundHold, (int held), { Module.fx.soundPause(held); });
EM_JS(void, SoundDrop, (), { Module.fx.soundClear(); });
EM_JS(void, SoundTells, (), { Module.fx.onPlayed = () => _fx_sound_played(); });
EM_ASYNC_JS(void, BoxDismissed, (const char* text, const char* caption),
            { await Module.fx.messageBox(UTF8ToString(caption), UTF8ToString(text)); });

void Start()
{
    DefineInput(InputDefinition().c_str());
}

bool Open()
{
    return true;
}

bool DesktopSize(int32_t* width, int32_t* height)
{
    *width = ScreenWidth();
    *height = ScreenHeight();
    return true;
}

bool ShowWindow(const char*, bool)
{
    return false;
}

// The canvas takes bytes R, G, B, A: the surfaces' 0x??RRGGBB words with red and blue
// swapped and the top byte opaque. Converted here, the page puts them straight from memory.
// Kept out of Present: a function on the way to a yield carries ASYNCIFY's bookkeeping,
// which would slow these loops several times over.
std::vector<uint32_t> rgba;

// Bytes B, G, R, X of four pixels become R, G, B and an opaque A.
v128_t Swapped(v128_t pixels)
{
    const v128_t swapped = wasm_i8x16_shuffle(pixels, pixels, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    return wasm_v128_or(swapped, wasm_i32x4_const_splat((int32_t)0xFF000000));
}

// Sixteen pixels a turn: the browser's code pays something at every turn of a loop (it
// checks for interrupts there), and at four pixels a turn the conversion took 40 % longer.
// This back-end keeps the default pitch, so the rows are back to back: one span.
__attribute__((noinline)) void ToRgba(const core::SurfaceView& front)
{
    const uint32_t* in = (const uint32_t*)front.pixels;
    rgba.resize((size_t)front.width * (size_t)front.height);
    uint32_t* out = rgba.data();
    const size_t count = rgba.size();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const v128_t a = wasm_v128_load(in + i), b = wasm_v128_load(in + i + 4);
        const v128_t c = wasm_v128_load(in + i + 8), d = wasm_v128_load(in + i + 12);
        wasm_v128_store(out + i, Swapped(a));
        wasm_v128_store(out + i + 4, Swapped(b));
        wasm_v128_store(out + i + 8, Swapped(c));
        wasm_v128_store(out + i + 12, Swapped(d));
    }
    for (; i < count; i++) {
        const uint32_t p = in[i];
        out[i] = 0xFF000000u | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
}

void Present(const core::SurfaceView& front)
{
    ToRgba(front);
    // Scaled as every back-end scales, in device pixels: each picture pixel is a whole
    // block of them at any zoom or screen; a change of either shows at the next frame.
    const core::Placement at = core::Fit(PageWidth(), PageHeight(), front.width, front.height);
    PutFrame(rgba.data(), front.width, front.height, at.x, at.y, at.width, at.height);
    NextAnimationFrame();  // the flip's wait: the browser shows the canvas at its next frame
}

bool Pump(backend::Event* event)
{
    using K = backend::Event::Kind;
    switch (TakeEvent()) {
    case kKey: *event = {K::Key, (backend::Key)EventValue(), false}; return true;
    case kKeyRepeat: *event = {K::Key, (backend::Key)EventValue(), true}; return true;
    case kActive: *event = {.kind = K::Activate, .active = true}; return true;
    case kInactive: *event = {.kind = K::Activate, .active = false}; return true;
    case kPointer: *event = {K::Pointer}; return true;
    }
    return false;
}

void Wait()
{
    InputArrives();
}

void MessageBox(const char* text, const char* caption, bool)
{
    BoxDismissed(text, caption);
}

uint32_t Milliseconds()
{
    return PageMilliseconds();
}

void ShowCursor(bool visible)
{
    HideCursor(!visible);
}

bool SoundOpen(int32_t rate)
{
    return SoundStarts(rate) != 0;
}

void SoundQueue(const int16_t* frames, int32_t count)
{
    SoundPut(frames, count);
}

uint64_t SoundPlayed()
{
    return (uint64_t)SoundHeard();
}

void SoundPause(bool paused)
{
    SoundHold(paused);
}

void SoundClear()
{
    SoundDrop();
}

// Told by the page as each block has played, whatever the frames do (they stop with the tab
// hidden): the core refills from here.
void (*told)() = nullptr;

void SoundNotify(void (*played)())
{
    told = played;
    SoundTells();
}

// The page says so and stops: nothing is left running.
void Exited(int code)
{
    Ended(code);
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
    .showCursor = ShowCursor,
    .exited = Exited,
    .start = Start,
    .soundOpen = SoundOpen,
    .soundQueue = SoundQueue,
    .soundPlayed = SoundPlayed,
    .soundPause = SoundPause,
    .soundClear = SoundClear,
    .soundNotify = SoundNotify,
};

extern "C" EMSCRIPTEN_KEEPALIVE void fx_sound_played()
{
    if (told)
        told();
}
