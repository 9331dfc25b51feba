// fxbench: frame costs against the memory floor. The program benchmarks run each
// program's real host and effect on the headless back-end, one module per program;
// the SDL2 ones (sdl.cpp) need a display.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

#ifdef FXBENCH_SDL
void RegisterSdlBenchmarks();
#endif

namespace {

const int kWidth = 320, kHeight = 240;
const size_t kFrameBytes = (size_t)kWidth * kHeight * 4;

const FxBenchProgram* Load(const std::string& name)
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

// Each module is loaded once, when its first benchmark runs.
const FxBenchProgram* Program(const std::string& name)
{
    static std::map<std::string, const FxBenchProgram*> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(name, Load(name)).first;
    return it->second;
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

// The least memory traffic a frame of this design has: the frame buffer is filled,
// then copied into whichever of the two surfaces is the back one, as a flip swaps them.
void BM_FrameFloor(benchmark::State& state)
{
    std::vector<uint8_t> frame(kFrameBytes), surfaces[2] = {std::vector<uint8_t>(kFrameBytes),
                                                             std::vector<uint8_t>(kFrameBytes)};
    int value = 0;
    for (auto _ : state) {
        memset(frame.data(), value & 0xFF, kFrameBytes);
        memcpy(surfaces[value & 1].data(), frame.data(), kFrameBytes);
        value++;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFrameBytes * 2);
}
BENCHMARK(BM_FrameFloor);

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
void RunStep(benchmark::State& state, const std::string& program, void (*step)(const FxBenchProgram&))
{
    const FxBenchProgram* p = Program(program);
    if (!p) {
        state.SkipWithError("module did not load");
        return;
    }
    for (auto _ : state)
        step(*p);
}

// BM_<Name>Frame for program "name".
std::string BenchmarkName(const std::string& program, const char* what)
{
    std::string name = "BM_" + program + what;
    name[3] = (char)toupper((unsigned char)name[3]);
    return name;
}

std::vector<std::string> Programs()
{
    std::vector<std::string> names;
    std::stringstream list(FXBENCH_PROGRAMS);
    for (std::string name; std::getline(list, name, ',');)
        names.push_back(name);
    return names;
}

void RegisterProgramBenchmarks()
{
    const std::vector<std::string> programs = Programs();
    for (const std::string& p : programs)
        benchmark::RegisterBenchmark(BenchmarkName(p, "Render").c_str(), RunStep, p,
                                     [](const FxBenchProgram& b) { b.render(NextTime()); });
    // The transfer on its own, in the mode each of the shipped programs runs.
    struct Row {
        const char* name;
        const char* program;
        void (*step)(const FxBenchProgram&);
    };
    const Row rows[] = {
        {"BM_Expand8", "fxskeleton", [](const FxBenchProgram& b) { b.expand(); }},
        {"BM_BlitDirect", "tvscene", [](const FxBenchProgram& b) { b.blit(); }},
        {"BM_BlitPalettised", "fxskeleton", [](const FxBenchProgram& b) { b.blit(); }},
    };
    for (const Row& r : rows)
        for (const std::string& p : programs)
            if (p == r.program)
                benchmark::RegisterBenchmark(r.name, RunStep, p, r.step);
    for (const std::string& p : programs)
        benchmark::RegisterBenchmark(BenchmarkName(p, "Frame").c_str(), RunStep, p,
                                     [](const FxBenchProgram& b) { b.frame(); });
}

// ---------------------------------------------------------------- goals

// Passes everything to the reporter that --benchmark_format chose, and keeps each
// benchmark's time (the median when repeated) for the goals.
class GoalReporter : public benchmark::BenchmarkReporter {
public:
    GoalReporter() : inner_(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
    void Finalize() override { inner_->Finalize(); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                nanoseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        inner_->ReportRuns(runs);
    }

    // On stdout under the console table; elsewhere, so that JSON or CSV stays parseable.
    void PrintGoals(FILE* out) const
    {
        fprintf(out, "\nGoals (ratios of real time per iteration, this run):\n");
        Goal(out, "BM_TvsceneFrame / BM_FrameFloor", {"BM_TvsceneFrame"}, {"BM_FrameFloor"}, 1.3);
        Goal(out, "BM_FxskeletonFrame / (BM_ExpandFloor + BM_FrameCopy)", {"BM_FxskeletonFrame"},
             {"BM_ExpandFloor", "BM_FrameCopy"}, 1.2);
        Goal(out, "BM_SdlPresent / BM_SdlBarePresent", {"BM_SdlPresent"}, {"BM_SdlBarePresent"}, 1.05);
    }

    bool IsConsole() const { return dynamic_cast<benchmark::ConsoleReporter*>(inner_.get()) != nullptr; }

private:
    // The summed times of the named benchmarks, or a negative value if one was not measured.
    double Sum(const std::vector<const char*>& names) const
    {
        double total = 0;
        for (const char* name : names) {
            auto it = nanoseconds_.find(name);
            if (it == nanoseconds_.end())
                return -1;
            total += it->second;
        }
        return total;
    }

    void Goal(FILE* out, const char* label, std::vector<const char*> over, std::vector<const char*> under,
              double limit) const
    {
        const double top = Sum(over), bottom = Sum(under);
        if (top < 0 || bottom <= 0) {
            fprintf(out, "  %-55s not measured\n", label);
            return;
        }
        const double ratio = top / bottom;
        fprintf(out, "  %-55s %.3f (goal <= %.2f): %s", label, ratio, limit, ratio <= limit ? "met" : "MISSED");
        if (ratio > limit)
            fprintf(out, " by %.1f%%", (ratio / limit - 1) * 100);
        fprintf(out, "\n");
    }

    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    RegisterProgramBenchmarks();
#ifdef FXBENCH_SDL
    RegisterSdlBenchmarks();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fflush(stdout);
    reporter.PrintGoals(reporter.IsConsole() ? stdout : stderr);
    benchmark::Shutdown();
    return 0;
}
