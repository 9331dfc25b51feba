// The SDL2 back-end: the popup becomes a fullscreen-desktop window, the display
// mode becomes the picture size, scaled by the largest whole factor that fits with
// nearest sampling and centred on black; the flip presents with vsync.
#include <SDL.h>
#include <string.h>

#include "../backend.h"

namespace {

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;
int32_t modeWidth, modeHeight;

bool Video()
{
    static int state = -1;  // -1 untried, 0 failed, 1 up
    if (state < 0) {
        state = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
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

WPARAM VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return (WPARAM)('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return (WPARAM)('0' + (key - SDLK_0));
    switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    }
    return 0;
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        if (WPARAM vk = VirtualKey(e.key.keysym.sym))
            core::KeyDown(vk, e.key.repeat != 0);
        break;
    case SDL_QUIT:
        core::CloseRequested();
        break;
    case SDL_MOUSEMOTION:
        core::PointerMoved();
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: core::CloseRequested(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: core::Activate(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: core::Activate(false); break;
        }
        break;
    }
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
// It appears under the pointer, so it is asked for a cursor straight away. The live
// runner asks (hint FX_WINDOWED) for an ordinary window that can stay beside an editor.
void ShowWindow(const char* title)
{
    int32_t width, height;
    if (window || !DesktopSize(&width, &height))
        return;
    if (SDL_GetHintBoolean("FX_WINDOWED", SDL_FALSE))
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * 3 / 4,
                                  height * 3 / 4, SDL_WINDOW_RESIZABLE);
    else
        window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window)
        return;
    SDL_DisableScreenSaver();
    core::PointerMoved();
}

void Present(const core::SurfaceView& front)
{
    if (!texture || front.width != modeWidth || front.height != modeHeight)
        return;
    SDL_UpdateTexture(texture, nullptr, front.pixels, front.pitch);
    int outWidth, outHeight;
    SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
    // The largest whole factor that fits; a screen smaller than the picture crops it.
    const int scale = SDL_max(1, SDL_min(outWidth / front.width, outHeight / front.height));
    const SDL_Rect target = {(outWidth - front.width * scale) / 2, (outHeight - front.height * scale) / 2,
                             front.width * scale, front.height * scale};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
}

void Pump()
{
    if (!window)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e);
}

// Blocks without using the processor until SDL has an event; Pump then takes it.
void Wait()
{
    if (window)
        SDL_WaitEvent(nullptr);
    else
        SDL_Delay(10);
}

void MessageBox(const char* text, const char* caption, UINT style)
{
    if (!OnAScreen())
        return;
    const Uint32 flags = (style & MB_ICONWARNING) ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
    SDL_ShowSimpleMessageBox(flags, caption, text, window);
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
};
