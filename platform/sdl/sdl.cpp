// The SDL2 back-end: the popup becomes a fullscreen-desktop window, the display
// mode becomes the picture size, scaled by the largest whole factor that fits with
// nearest sampling and centred on black; the flip presents with vsync.
#include <SDL.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "../backend.h"
#include "wayland.h"

namespace {

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;
int32_t modeWidth, modeHeight;

// A tool's layer over the picture (backend::Layer): its pixels, and a texture as large.
struct LayerStore {
    std::vector<uint32_t> pixels;
    SDL_Texture* texture = nullptr;
    int32_t width = 0, height = 0;
} layerStore;

// SDL 2.26's Wayland driver dereferences the seat's input inside SDL_Init, so a compositor
// without a seat (a headless one) would crash the program. Such a compositor is passed
// over for X11 where DISPLAY is set and SDL may take X11; otherwise there is no screen.
bool PassOverSeatlessWayland()
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((asked && !strstr(asked, "wayland")) || !sdl::WaylandLacksSeat())
        return true;
    if (!getenv("DISPLAY") || (asked && !strstr(asked, "x11")))
        return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
}

bool Video()
{
    static int state = -1;  // -1 untried, 0 failed, 1 up
    if (state < 0) {
        state = PassOverSeatlessWayland() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (state)
            atexit(SDL_Quit);
    }
    return state == 1;
}

// SDL falls back to drivers that draw nowhere; a program on one would run unseen.
bool OnAScreen()
{
    if (!Video())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "offscreen") != 0;
}

// The platform's key for an SDL key; 0 for one the platform does not know.
backend::Key PlatformKey(SDL_Keycode key)
{
    using backend::Key;
    if (key >= SDLK_a && key <= SDLK_z)
        return Key((int)Key::A + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return Key((int)Key::Digit0 + (key - SDLK_0));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return Key((int)Key::Digit1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_KP_0: return Key::Digit0;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: return Key::Plus;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return Key::Minus;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD: return Key::Period;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_F1: return Key::F1;
    }
    return Key(0);
}

uint8_t Modifiers(uint16_t mod)
{
    return (uint8_t)((mod & KMOD_SHIFT ? backend::kShift : 0) | (mod & KMOD_CTRL ? backend::kCtrl : 0) |
                     (mod & KMOD_ALT ? backend::kAlt : 0));
}

// A point of the window in the renderer's own pixels (more than the window's on a HiDPI screen).
void InPixels(int32_t x, int32_t y, backend::Event* out)
{
    int windowWidth = 0, windowHeight = 0, width = 0, height = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    if (renderer)
        SDL_GetRendererOutputSize(renderer, &width, &height);
    out->x = windowWidth > 0 && width > 0 ? (int32_t)((int64_t)x * width / windowWidth) : x;
    out->y = windowHeight > 0 && height > 0 ? (int32_t)((int64_t)y * height / windowHeight) : y;
}

// The platform's event for an SDL event; false for one the platform does not report.
bool Translate(const SDL_Event& e, backend::Event* out)
{
    using Kind = backend::Event::Kind;
    switch (e.type) {
    case SDL_KEYDOWN:
        *out = {Kind::Key, PlatformKey(e.key.keysym.sym), e.key.repeat != 0};
        out->mods = Modifiers(e.key.keysym.mod);
        // Shift-= is how + is typed where = bears it (US, UK): that is +, not a shifted =.
        if (e.key.keysym.sym == SDLK_EQUALS)
            out->mods &= (uint8_t)~backend::kShift;
        return out->key != backend::Key(0);
    case SDL_QUIT:
        *out = {Kind::Close};
        return true;
    case SDL_MOUSEMOTION:
        *out = {Kind::Pointer};
        out->down = (e.motion.state & SDL_BUTTON_LMASK) != 0;
        InPixels(e.motion.x, e.motion.y, out);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT)
            return false;
        *out = {Kind::Button};
        out->down = e.type == SDL_MOUSEBUTTONDOWN;
        out->mods = Modifiers((uint16_t)SDL_GetModState());
        InPixels(e.button.x, e.button.y, out);
        return true;
    case SDL_MOUSEWHEEL: {
        *out = {Kind::Wheel};
        out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        out->mods = Modifiers((uint16_t)SDL_GetModState());
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        InPixels(x, y, out);
        return out->wheel != 0;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: *out = {Kind::Close}; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: *out = {.kind = Kind::Activate, .active = true}; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: *out = {.kind = Kind::Activate, .active = false}; return true;
        }
        break;
    }
    return false;
}

// ---------------------------------------------------------------- the driver

bool Open()
{
    return window && OnAScreen();
}

bool DesktopSize(int32_t* width, int32_t* height)
{
    SDL_DisplayMode mode;
    if (!Video() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

// Created at the desktop's size so that no resize is pending when the renderer comes.
// It appears under the pointer. Windowed (the live runner): an ordinary window that can
// stay beside an editor.
bool ShowWindow(const char* title, bool windowed)
{
    int32_t width, height;
    if (window || !DesktopSize(&width, &height))
        return false;
    if (windowed)
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * 3 / 4,
                                  height * 3 / 4, SDL_WINDOW_RESIZABLE);
    else
        window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window)
        return false;
    SDL_DisableScreenSaver();
    return true;
}

// The picture at `at` on black, then the layer (if any) over the whole window.
void Show(const core::SurfaceView& front, const core::Placement& at, SDL_Texture* layer)
{
    SDL_UpdateTexture(texture, nullptr, front.pixels, front.pitch);
    const SDL_Rect target = {at.x, at.y, at.width, at.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    if (layer)
        SDL_RenderCopy(renderer, layer, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

bool Showing(const core::SurfaceView& front)
{
    return texture && front.width == modeWidth && front.height == modeHeight;
}

void Present(const core::SurfaceView& front)
{
    if (!Showing(front))
        return;
    int outWidth, outHeight;
    SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
    Show(front, core::Fit(outWidth, outHeight, front.width, front.height), nullptr);
}

// The layer's store at the window's size: new (transparent) when the size changed.
bool LayerAt(int32_t width, int32_t height)
{
    LayerStore& l = layerStore;
    if (l.texture && l.width == width && l.height == height)
        return false;
    if (l.texture)
        SDL_DestroyTexture(l.texture);
    l.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (l.texture)
        SDL_SetTextureBlendMode(l.texture, SDL_BLENDMODE_BLEND);
    l.width = width;
    l.height = height;
    l.pixels.assign((size_t)width * (size_t)height, 0);
    return true;
}

void PresentLayer(const core::SurfaceView& front, void (*draw)(backend::Layer* layer))
{
    if (!Showing(front))
        return;
    int outWidth, outHeight;
    SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
    LayerStore& l = layerStore;
    backend::Layer layer;
    layer.cleared = LayerAt(outWidth, outHeight);
    layer.pixels = {(uint8_t*)l.pixels.data(), outWidth * 4, outWidth, outHeight};
    layer.picture = core::Fit(outWidth, outHeight, front.width, front.height);
    layer.changed = {0, 0, layer.cleared ? outWidth : 0, layer.cleared ? outHeight : 0};
    draw(&layer);
    if (!l.texture) {
        Show(front, layer.picture, nullptr);
        return;
    }
    // Only what the tool drew goes to the texture again.
    const core::Placement& c = layer.changed;
    const int32_t x = std::clamp(c.x, 0, outWidth), y = std::clamp(c.y, 0, outHeight);
    const SDL_Rect changed = {x, y, std::clamp(c.x + c.width, x, outWidth) - x, std::clamp(c.y + c.height, y, outHeight) - y};
    if (changed.w > 0 && changed.h > 0)
        SDL_UpdateTexture(l.texture, &changed, l.pixels.data() + (size_t)y * (size_t)outWidth + (size_t)x, outWidth * 4);
    Show(front, layer.picture, l.texture);
}

bool Pump(backend::Event* event)
{
    if (!window)
        return false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (Translate(e, event))
            return true;
    return false;
}

// Blocks without using the processor until SDL has an event; Pump then takes it.
void Wait()
{
    if (window)
        SDL_WaitEvent(nullptr);
    else
        SDL_Delay(10);
}

void MessageBox(const char* text, const char* caption, bool warning)
{
    if (!OnAScreen())
        return;
    SDL_ShowSimpleMessageBox(warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR, caption, text, window);
}

bool SetMode(int32_t width, int32_t height)
{
    if (!window)
        return false;
    if (!renderer) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer)
            return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (texture)
        SDL_DestroyTexture(texture);
    // RGB888 is a 32-bit word 0x??RRGGBB: the surfaces' own format, top byte unused.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture)
        return false;
    modeWidth = width;
    modeHeight = height;
    return true;
}

void ShowCursor(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Sound goes through SDL's queue: what the device has played is what was queued less what
// still waits in the queue and in the device's own buffer. Once the queue has run dry, what
// was left in that buffer plays out by the clock, so the count reaches all that was queued
// (the time stops where the sound stopped).
struct Sound {
    SDL_AudioDeviceID device = 0;
    uint64_t queued = 0;
    uint64_t played = 0;
    int32_t latency = 0;  // frames in the device's buffer
    int32_t rate = 0;
    bool paused = true;
    Uint32 dryAt = 0;  // when the queue was seen empty while playing; 0: it was not
} sound;

// ALSA, which SDL loads, prints its own reasons for a device it cannot open (eight lines on
// a machine without sound); the program says it in one line of its own. Its messages go
// nowhere: the library is loaded first and given a handler that drops them.
void Dropped(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    if (auto set = alsa ? (SetHandler)dlsym(alsa, "snd_lib_error_set_handler") : nullptr)
        set(Dropped);
}

bool SoundOpen(int32_t rate)
{
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    sound = Sound{};
    sound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!sound.device)
        return false;
    sound.latency = have.samples;
    sound.rate = rate;
    return true;  // SDL opens it paused
}

void SoundQueue(const int16_t* frames, int32_t count)
{
    if (SDL_QueueAudio(sound.device, frames, (Uint32)count * 4) == 0)
        sound.queued += (uint64_t)count;
}

// Frames of the device's buffer heard since the queue ran dry.
uint64_t DrainedSinceDry(uint32_t waiting)
{
    if (waiting > 0 || sound.paused) {
        sound.dryAt = 0;
        return 0;
    }
    const Uint32 now = SDL_GetTicks();
    if (sound.dryAt == 0)
        sound.dryAt = now ? now : 1;
    const uint64_t drained = (uint64_t)(now - sound.dryAt) * (uint64_t)sound.rate / 1000u;
    return drained < (uint64_t)sound.latency ? drained : (uint64_t)sound.latency;
}

uint64_t SoundPlayed()
{
    const uint32_t waiting = SDL_GetQueuedAudioSize(sound.device) / 4;
    const uint64_t unheard = waiting + (uint64_t)sound.latency - DrainedSinceDry(waiting);
    const uint64_t played = sound.queued > unheard ? sound.queued - unheard : 0;
    if (played > sound.played)
        sound.played = played;
    return sound.played;
}

void SoundPause(bool paused)
{
    SDL_PauseAudioDevice(sound.device, paused ? 1 : 0);
    sound.paused = paused;
}

// SDL's queue says nothing when it has played: a block played is seen within 10 ms, which
// a feeder several blocks ahead never notices.
void SoundWait()
{
    SDL_Delay(10);
}

// What is dropped was never played: it leaves the count of what was queued.
void SoundClear()
{
    SDL_LockAudioDevice(sound.device);
    sound.queued -= SDL_GetQueuedAudioSize(sound.device) / 4;
    SDL_ClearQueuedAudio(sound.device);
    SDL_UnlockAudioDevice(sound.device);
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
    .setMode = SetMode,
    .showCursor = ShowCursor,
    .soundOpen = SoundOpen,
    .soundQueue = SoundQueue,
    .soundPlayed = SoundPlayed,
    .soundPause = SoundPause,
    .soundClear = SoundClear,
    .soundWait = SoundWait,
    .presentLayer = PresentLayer,
};
