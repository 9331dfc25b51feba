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

#include "crash.h"
#include "program.h"

#ifdef FXBENCH_SDL
void RegisterSdlBenchmarks();
#endif
#ifdef FXBENCH_LIVE
void RegisterLiveBenchmarks();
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

// Frame k of a run at 60 Hz, coming round every ten minutes: every benchmark of a
// program sweeps the same frame times, so that a frame costs at least its render.
uint32_t FrameMs(int64_t k)
{
    return (uint32_t)(k % (60 * 600) * 1000 / 60);
}

// ---------------------------------------------------------------- floors
// What this tree measures its programs against; an effect folder gets its programs alone.
#ifdef FXBENCH_TREE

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
#endif  // FXBENCH_TREE

// ---------------------------------------------------------------- the programs

// One step of a program per iteration, on that program's own module.
void RunStep(benchmark::State& state, const std::string& program, void (*step)(const FxBenchProgram&, uint32_t ms))
{
    const FxBenchProgram* p = Program(program);
    if (!p) {
        state.SkipWithError("module did not load");
        return;
    }
    int64_t k = 0;
    for (auto _ : state)
        step(*p, FrameMs(k++));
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
                                     [](const FxBenchProgram& b, uint32_t ms) { b.render((float)ms / 1000.0f); });
    // The transfer on its own, in the mode each of the shipped programs runs.
    struct Row {
        const char* name;
        const char* program;
        void (*step)(const FxBenchProgram&, uint32_t ms);
    };
    const Row rows[] = {
        {"BM_Expand8", "fxskeleton", [](const FxBenchProgram& b, uint32_t) { b.expand(); }},
        {"BM_BlitDirect", "tvscene", [](const FxBenchProgram& b, uint32_t) { b.blit(); }},
        {"BM_BlitPalettised", "fxskeleton", [](const FxBenchProgram& b, uint32_t) { b.blit(); }},
    };
    for (const Row& r : rows)
        for (const std::string& p : programs)
            if (p == r.program)
                benchmark::RegisterBenchmark(r.name, RunStep, p, r.step);
    for (const std::string& p : programs)
        benchmark::RegisterBenchmark(BenchmarkName(p, "Frame").c_str(), RunStep, p,
                                     [](const FxBenchProgram& b, uint32_t ms) { b.frame(ms); });
}

// ---------------------------------------------------------------- goals

// Passes everything to the reporter that --benchmark_format chose, and keeps each
// benchmark's time (the median and spread when repeated) for the summary.
class GoalReporter : public benchmark::BenchmarkReporter {
public:
    GoalReporter() : inner_(benchmark::CreateDefaultDisplayReporter()) {}

    // On the console, the machine in a line of our own: Debian's library is a debug build
    // and warns of it, but it only runs the loop around the code measured, built Release.
    bool ReportContext(const Context& context) override
    {
        if (!IsConsole())
            return inner_->ReportContext(context);
        const benchmark::CPUInfo& cpu = context.cpu_info;
        fprintf(stderr, "Run on %d CPUs at %.0f MHz; load average %s\n", cpu.num_cpus, cpu.cycles_per_second / 1e6,
                LoadAverage(cpu.load_avg).c_str());
        std::ostream& errors = inner_->GetErrorStream();
        std::ostringstream library;
        inner_->SetErrorStream(&library);
        const bool ok = inner_->ReportContext(context);
        inner_->SetErrorStream(&errors);
        return ok;
    }
    void Finalize() override { inner_->Finalize(); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                measured_[run.benchmark_name()].median = seconds;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                measured_[run.run_name.function_name].median = seconds;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "stddev")
                measured_[run.run_name.function_name].spread = seconds;
        }
        if (!IsConsole()) {
            inner_->ReportRuns(runs);
            return;
        }
        // On the console one row a benchmark: the median of the repetitions.
        std::vector<Run> shown;
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median")
                shown.push_back(run);
        if (!shown.empty())
            inner_->ReportRuns(shown);
    }

    // On stdout under the console table; elsewhere, so that JSON or CSV stays parseable.
    void PrintSummary(FILE* out, const std::vector<std::string>& programs) const
    {
        fprintf(out, "\nEach program's frame (one pass of the host's loop, read-out shown) on one core:\n");
        for (const std::string& p : programs) {
            const auto frame = measured_.find(BenchmarkName(p, "Frame"));
            if (frame == measured_.end())
                continue;
            const double t = frame->second.median;
            fprintf(out, "  %-12s %9s  %6.2f %% of a 60 Hz frame (16.7 ms), %9.0f frames/s\n", p.c_str(),
                    Duration(t).c_str(), t * 60 * 100, 1 / t);
            PrintPartAboveWhole(out, BenchmarkName(p, "Render"), frame->first);
        }
#ifndef FXBENCH_TREE
        return;  // the goals are this tree's, of its own programs
#endif
        fprintf(out, "\nGoals (ratios of the median real times of this run):\n");
        Goal(out, "tvscene's frame against the least memory traffic of a frame (fill, copy)",
             "BM_TvsceneFrame / BM_FrameFloor", {"BM_TvsceneFrame"}, {"BM_FrameFloor"}, 1.3);
        Goal(out, "fxskeleton's frame against a plain palette look-up and a copy",
             "BM_FxskeletonFrame / (BM_ExpandFloor + BM_FrameCopy)", {"BM_FxskeletonFrame"},
             {"BM_ExpandFloor", "BM_FrameCopy"}, 1.2);
        Goal(out, "our SDL2 flip against the same flip in bare SDL2 calls", "BM_SdlPresent / BM_SdlBarePresent",
             {"BM_SdlPresent"}, {"BM_SdlBarePresent"}, 1.05);
        Most(out, "the live runner's panels at 1920 x 1080, sixteen tracks shown beside the picture: a frame's",
             "BM_StudioLayer", "BM_StudioLayer", nullptr, 1e-3);
        Most(out, "one nudge of a key in the live runner, among 100,000 keys (the effect given the change)",
             "BM_LiveNudge/100000", "BM_LiveNudge/100000", nullptr, 1e-3);
    }

    bool IsConsole() const { return dynamic_cast<benchmark::ConsoleReporter*>(inner_.get()) != nullptr; }

private:
    struct Measured {
        double median = 0, spread = 0;  // seconds; the spread is the repetitions' standard deviation
    };

    static std::string LoadAverage(const std::vector<double>& load)
    {
        char text[64] = "unknown";
        int at = 0;
        for (size_t i = 0; i < load.size() && at < 48; i++)
            at += snprintf(text + at, sizeof text - (size_t)at, i ? " %.2f" : "%.2f", load[i]);
        return text;
    }

    static std::string Duration(double seconds)
    {
        char text[32];
        if (seconds >= 1e-3)
            snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
        else
            snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
        return text;
    }

    // A part measured above what contains it is either noise or something to look into.
    void PrintPartAboveWhole(FILE* out, const std::string& part, const std::string& whole) const
    {
        const auto p = measured_.find(part), w = measured_.find(whole);
        if (p == measured_.end() || w == measured_.end() || p->second.median <= w->second.median)
            return;
        const double gap = p->second.median - w->second.median;
        const double noise = 2 * (p->second.spread + w->second.spread);
        fprintf(out, "  %-12s note: %s, a part of %s, measured %s above it: %s\n", "", part.c_str(), whole.c_str(),
                Duration(gap).c_str(),
                gap <= noise ? "within the spread of the repetitions"
                             : "beyond the spread of the repetitions; measure again on a quiet machine");
    }

    // The summed median times of the named benchmarks, or a negative value if one was not measured.
    double Sum(const std::vector<const char*>& names) const
    {
        double total = 0;
        for (const char* name : names) {
            auto it = measured_.find(name);
            if (it == measured_.end())
                return -1;
            total += it->second.median;
        }
        return total;
    }

    void Goal(FILE* out, const char* what, const char* label, std::vector<const char*> over,
              std::vector<const char*> under, double limit) const
    {
        const double top = Sum(over), bottom = Sum(under);
        fprintf(out, "  %s\n    %-52s ", what, label);
        if (top < 0 || bottom <= 0) {
            fprintf(out, "not measured\n");
            return;
        }
        const double ratio = top / bottom;
        fprintf(out, "%.3f (goal <= %.2f): %s", ratio, limit, ratio <= limit ? "met" : "MISSED");
        if (ratio > limit)
            fprintf(out, " by %.1f%%", (ratio / limit - 1) * 100);
        fprintf(out, "\n");
    }

    // A difference of two median times against a time it may take at most.
    void Most(FILE* out, const char* what, const char* label, const char* with, const char* without, double limit) const
    {
        const double a = Sum({with}), b = without ? Sum({without}) : 0;
        fprintf(out, "  %s\n    %-52s ", what, label);
        if (a < 0 || b < 0) {
            fprintf(out, "not measured\n");
            return;
        }
        fprintf(out, "%s (goal <= %s): %s\n", Duration(a - b).c_str(), Duration(limit).c_str(),
                a - b <= limit ? "met" : "MISSED");
    }

    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    std::map<std::string, Measured> measured_;
};

}  // namespace

int main(int argc, char** argv)
{
    CRASH_Catch(CRASH_ReportAndExit);  // a program that crashes is said with its place
    RegisterProgramBenchmarks();
#ifdef FXBENCH_SDL
    RegisterSdlBenchmarks();
#endif
#ifdef FXBENCH_LIVE
    RegisterLiveBenchmarks();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fflush(stdout);
    reporter.PrintSummary(reporter.IsConsole() ? stdout : stderr, Programs());
    benchmark::Shutdown();
    return 0;
}
