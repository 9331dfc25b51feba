// fxbench: frame costs against the memory floor. The program benchmarks run each
// program's real host and effect on the headless back-end; the SDL2 ones need a display.
#include <dlfcn.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "backend.h"
#include "program.h"

namespace {

const int kWidth = 320, kHeight = 240;
const size_t kFrameBytes = (size_t)kWidth * kHeight * 4;

const FxBenchProgram* Load(const char* name)
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, (size_t)n) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    const std::string path = dir + "/" + name + "-bench.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "fxbench: %s\n", dlerror());
        return nullptr;
    }
    auto entry = (FxBenchEntry)dlsym(module, FXB_ENTRY);
    const FxBenchProgram* program = entry ? entry() : nullptr;
    if (!program || !program->start()) {
        fprintf(stderr, "fxbench: %s did not start\n", path.c_str());
        return nullptr;
    }
    return program;
}

const FxBenchProgram* Tvscene()
{
    static const FxBenchProgram* program = Load("tvscene");
    return program;
}

const FxBenchProgram* Fxskeleton()
{
    static const FxBenchProgram* program = Load("fxskeleton");
    return program;
}

// Frame times move on by a sixtieth of a second, as a real run's would.
float NextTime()
{
    static int frame;
    frame = (frame + 1) % (60 * 600);
    return (float)frame / 60.0f;
}

// ---------------------------------------------------------------- floors

void BM_Floor(benchmark::State& state)
{
    std::vector<uint8_t> frame(kFrameBytes), surface(kFrameBytes);
    int value = 0;
    for (auto _ : state) {
        memset(frame.data(), value++ & 0xFF, kFrameBytes);
        memcpy(surface.data(), frame.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFrameBytes * 2);
}
BENCHMARK(BM_Floor);

void BM_FrameCopy(benchmark::State& state)
{
    std::vector<uint8_t> frame(kFrameBytes, 1), surface(kFrameBytes);
    for (auto _ : state) {
        memcpy(surface.data(), frame.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy);

void BM_ExpandFloor(benchmark::State& state)
{
    std::vector<uint32_t> table(256), out((size_t)kWidth * kHeight);
    std::vector<uint8_t> in((size_t)kWidth * kHeight);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = (uint8_t)(i * 7);
    for (uint32_t i = 0; i < 256; i++)
        table[i] = 0xFF000000u | i * 0x010101u;
    for (auto _ : state) {
        const uint8_t* src = in.data();
        uint32_t* dst = out.data();
        for (size_t i = 0; i < in.size(); i++)
            dst[i] = table[src[i]];
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ExpandFloor);

// ---------------------------------------------------------------- the programs

// One step of a program per iteration, on that program's own module.
struct ProgramBenchmark {
    const char* name;
    const FxBenchProgram* (*program)();
    void (*step)(const FxBenchProgram& program);
};

const ProgramBenchmark kProgramBenchmarks[] = {
    {"BM_TvsceneRender", Tvscene, [](const FxBenchProgram& p) { p.render(NextTime()); }},
    {"BM_Expand8", Fxskeleton, [](const FxBenchProgram& p) { p.expand(); }},
    {"BM_BlitDirect", Tvscene, [](const FxBenchProgram& p) { p.blit(); }},
    {"BM_BlitPalettised", Fxskeleton, [](const FxBenchProgram& p) { p.blit(); }},
    {"BM_TvsceneFrame", Tvscene, [](const FxBenchProgram& p) { p.frame(NextTime()); }},
    {"BM_FxskeletonFrame", Fxskeleton, [](const FxBenchProgram& p) { p.frame(NextTime()); }},
};

void RunProgramBenchmark(benchmark::State& state, const ProgramBenchmark& b)
{
    const FxBenchProgram* p = b.program();
    if (!p) {
        state.SkipWithError("module did not load");
        return;
    }
    for (auto _ : state)
        b.step(*p);
}

// ---------------------------------------------------------------- SDL2 presentation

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
        WNDCLASSA wc{};
        wc.lpfnWndProc = BenchProc;
        wc.lpszClassName = "fxbench";
        RegisterClassA(&wc);
        HWND window = CreateWindowExA(0, "fxbench", "fxbench", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN), NULL, NULL, NULL, NULL);
        ShowWindow(window, SW_SHOWNORMAL);
        LPDIRECTDRAW7 device;
        LPDIRECTDRAWSURFACE7 surface = nullptr, back;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        desc.dwBackBufferCount = 1;
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        if (DirectDrawCreateEx(NULL, (LPVOID*)&device, IID_IDirectDraw7, NULL) != DD_OK ||
            device->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) != DD_OK ||
            device->SetDisplayMode(kWidth, kHeight, 32, 0, 0) != DD_OK ||
            device->CreateSurface(&desc, &surface, NULL) != DD_OK ||
            surface->GetAttachedSurface(&caps, &back) != DD_OK)
            return (LPDIRECTDRAWSURFACE7) nullptr;
        FillPattern(core::BackSurface().pixels, core::BackSurface().pitch);
        return surface;
    }();
    return primary;
}

void BM_SdlPresent(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    LPDIRECTDRAWSURFACE7 primary = OurPrimary();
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
    std::vector<uint8_t> frame(kFrameBytes);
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

// ---------------------------------------------------------------- goals

// The console table, plus each benchmark's time (the median when repeated) for the goals.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    GoalReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintGoals() const
    {
        printf("\nGoals (ratios of real time per iteration, this run):\n");
        Goal("BM_TvsceneFrame / BM_Floor", {"BM_TvsceneFrame"}, {"BM_Floor"}, 1.3);
        Goal("BM_FxskeletonFrame / (BM_ExpandFloor + BM_FrameCopy)", {"BM_FxskeletonFrame"},
             {"BM_ExpandFloor", "BM_FrameCopy"}, 1.2);
        Goal("BM_SdlPresent / BM_SdlBarePresent", {"BM_SdlPresent"}, {"BM_SdlBarePresent"}, 1.05);
    }

private:
    // The summed times of the named benchmarks, or a negative value if one was not measured.
    double Sum(const std::vector<const char*>& names) const
    {
        double total = 0;
        for (const char* name : names) {
            auto it = nanoseconds.find(name);
            if (it == nanoseconds.end())
                return -1;
            total += it->second;
        }
        return total;
    }

    void Goal(const char* label, std::vector<const char*> over, std::vector<const char*> under, double limit) const
    {
        const double top = Sum(over), bottom = Sum(under);
        if (top < 0 || bottom <= 0) {
            printf("  %-55s not measured\n", label);
            return;
        }
        const double ratio = top / bottom;
        printf("  %-55s %.3f (goal <= %.2f): %s", label, ratio, limit, ratio <= limit ? "met" : "MISSED");
        if (ratio > limit)
            printf(" by %.1f%%", (ratio / limit - 1) * 100);
        printf("\n");
    }

    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv)
{
    // Presenting measures the work of a flip, not the wait for the display's refresh.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    for (const ProgramBenchmark& b : kProgramBenchmarks)
        benchmark::RegisterBenchmark(b.name, RunProgramBenchmark, b);
    benchmark::RegisterBenchmark("BM_SdlPresent", BM_SdlPresent);
    benchmark::RegisterBenchmark("BM_SdlBarePresent", BM_SdlBarePresent);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintGoals();
    benchmark::Shutdown();
    return 0;
}
