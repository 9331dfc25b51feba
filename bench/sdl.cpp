// The SDL2 flip against the same frame presented with bare SDL2 calls. Both need a
// display; they measure the work of a flip, not the wait for the refresh (vsync off).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "views.h"

namespace {

const int kWidth = 320, kHeight = 240;

bool HaveDisplay()
{
    return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}

void FillPattern(uint8_t* pixels, int32_t pitch)
{
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint32_t p = 0xFF000000u | (uint32_t)(x * 0x10203 + y * 0x30201);
            memcpy(pixels + y * pitch + x * 4, &p, 4);
        }
}

LRESULT CALLBACK BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Our back-end's flip, set up through the same calls the host makes.
LPDIRECTDRAWSURFACE7 OurPrimary()
{
    static LPDIRECTDRAWSURFACE7 primary = [] {
        platform::Display d{};
        if (!platform::OpenDisplay(kWidth, kHeight, BenchProc, &d))
            return (LPDIRECTDRAWSURFACE7) nullptr;
        FillPattern(platform::BackSurface().pixels, platform::BackSurface().pitch);
        return d.primary;
    }();
    return primary;
}

void BM_SdlPresent(benchmark::State& state)
{
    LPDIRECTDRAWSURFACE7 primary = HaveDisplay() ? OurPrimary() : nullptr;
    if (!primary) {
        state.SkipWithError("no SDL2 display");
        return;
    }
    for (auto _ : state)
        primary->Flip(NULL, 0);
}

// The same frame and window size straight through SDL2, as a program would do it by hand.
void BM_SdlBarePresent(benchmark::State& state)
{
    if (!HaveDisplay() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    int outWidth = 1280, outHeight = 960;
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, outWidth, outHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                    : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
    std::vector<uint8_t> frame((size_t)kWidth * kHeight * 4);
    FillPattern(frame.data(), kWidth * 4);
    const int scale = SDL_max(1, SDL_min(outWidth / kWidth, outHeight / kHeight));
    const SDL_Rect target = {(outWidth - kWidth * scale) / 2, (outHeight - kHeight * scale) / 2, kWidth * scale,
                             kHeight * scale};
    for (auto _ : state) {
        SDL_UpdateTexture(texture, nullptr, frame.data(), kWidth * 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &target);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}

}  // namespace

void RegisterSdlBenchmarks()
{
    // Presenting measures the work of a flip, not the wait for the display's refresh.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Ctrl-C ends the run at once; SDL's own handler would only queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    benchmark::RegisterBenchmark("BM_SdlPresent", BM_SdlPresent);
    benchmark::RegisterBenchmark("BM_SdlBarePresent", BM_SdlBarePresent);
}
