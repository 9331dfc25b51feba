// The SDL2 back-end: the popup becomes a fullscreen-desktop window, the display
// mode becomes the picture size, scaled by the largest whole factor that fits with
// nearest sampling and centred on black; the flip presents with vsync.
#include <SDL.h>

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

// What Windows sends when the pointer is over the window's client area.
void AskForCursor()
{
    core::SendToWindow(WM_SETCURSOR, 0, (LPARAM)(HTCLIENT | (WM_MOUSEMOVE << 16)));
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        if (WPARAM vk = VirtualKey(e.key.keysym.sym))
            core::PostToWindow(WM_KEYDOWN, vk, e.key.repeat ? 0x40000001 : 1);
        break;
    case SDL_QUIT:
        core::PostToWindow(WM_CLOSE, 0, 0);
        break;
    case SDL_MOUSEMOTION:
        AskForCursor();
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: core::PostToWindow(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: core::SendToWindow(WM_ACTIVATEAPP, TRUE, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: core::SendToWindow(WM_ACTIVATEAPP, FALSE, 0); break;
        }
        break;
    }
}

}  // namespace

bool backend::OpenDevice()
{
    return Video();
}

void backend::DesktopSize(int32_t* width, int32_t* height)
{
    SDL_DisplayMode mode;
    if (Video() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = *height = 0;
    }
}

bool backend::OffersMode(int32_t width, int32_t height, int32_t bpp)
{
    int32_t desktopWidth, desktopHeight;
    DesktopSize(&desktopWidth, &desktopHeight);
    return bpp == 32 && width <= desktopWidth && height <= desktopHeight;
}

bool backend::SetMode(int32_t width, int32_t height, int32_t bpp)
{
    if (!window || bpp != 32)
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

int32_t backend::Pitch(int32_t width)
{
    return width * 4;
}

void backend::Present(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height)
{
    if (!texture || width != modeWidth || height != modeHeight)
        return;
    SDL_UpdateTexture(texture, nullptr, pixels, pitch);
    int outWidth, outHeight;
    SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
    // The largest whole factor that fits; a screen smaller than the picture crops it.
    int scale = SDL_min(outWidth / width, outHeight / height);
    if (scale < 1)
        scale = 1;
    const SDL_Rect target = {(outWidth - width * scale) / 2, (outHeight - height * scale) / 2, width * scale,
                             height * scale};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
}

void backend::WindowShown(const char* title)
{
    if (!Video() || window)
        return;
    // Created at the desktop's size so that no resize is pending when the renderer comes.
    int32_t width, height;
    DesktopSize(&width, &height);
    window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window)
        return;
    SDL_DisableScreenSaver();
    // A new top-level window is the active one, as on Windows; focus events follow later.
    // It appears under the pointer, so it is asked for a cursor straight away.
    core::SendToWindow(WM_ACTIVATEAPP, TRUE, 0);
    AskForCursor();
}

void backend::ShowCursor(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void backend::SystemCommand(UINT)
{
}

void backend::Pump()
{
    if (!window)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e);
}

// Blocks without using the processor until SDL has an event; Pump then takes it.
void backend::Wait()
{
    if (window)
        SDL_WaitEvent(nullptr);
    else
        SDL_Delay(10);
}

uint32_t backend::Milliseconds()
{
    return SDL_GetTicks();
}

void backend::ShowMessageBox(HWND, const char* text, const char* caption, UINT style)
{
    if (!Video())
        return;
    const Uint32 flags = (style & MB_ICONWARNING) ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
    SDL_ShowSimpleMessageBox(flags, caption, text, window);
}

HRESULT backend::Fault(FaultPoint)
{
    return DD_OK;
}
