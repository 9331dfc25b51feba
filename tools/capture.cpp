// PROGRAM-capture: runs the program's real WinMain on the headless back-end with a
// virtual clock and writes what the screen would show.
//
//   PROGRAM-capture [--at SECONDS] [--fps] [--rate HZ] [--clock MS] [--frames N] OUT.png
//
// Frames are produced at --rate from time 0 up to --at, so that the program's state
// and the read-out's measurement are what a real run would have; then --frames
// frames from --at on are captured: one PNG, a numbered series (OUT contains %04d)
// or one animated GIF (OUT ends in .gif).
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include "headless.h"
#include "image.h"

namespace {

const char* program = "capture";

struct Options {
    uint32_t atMs = 0;
    bool fps = false;
    double rate = 60;
    uint32_t clock = 0;
    int64_t frames = 1;
    std::string out;
};

[[noreturn]] void Usage(const std::string& error)
{
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    fprintf(stderr, "usage: %s [--at SECONDS] [--fps] [--rate HZ] [--clock MS] [--frames N] OUT.png\n", program);
    exit(2);
}

bool ParseNumber(const char* text, double* value)
{
    char* end;
    errno = 0;
    *value = strtod(text, &end);
    return *text && !*end && errno == 0 && std::isfinite(*value);
}

double Number(const std::string& option, const char* text, double low, double high)
{
    double value;
    if (!ParseNumber(text, &value) || value < low || value > high) {
        char range[96];
        snprintf(range, sizeof range, "expected a number from %g to %.10g", low, high);
        Usage(option + ": " + range + ", got '" + text + "'");
    }
    return value;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// OUT's %04d is replaced literally, never used as a format string.
std::string Numbered(const std::string& pattern, int64_t n)
{
    char digits[32];
    snprintf(digits, sizeof digits, "%04lld", (long long)n);
    std::string path = pattern;
    for (size_t at = path.find("%04d"); at != std::string::npos; at = path.find("%04d", at + strlen(digits)))
        path.replace(at, 4, digits);
    return path;
}

Options Parse(int argc, char** argv)
{
    Options o;
    bool haveOut = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Usage(arg + ": missing value");
            return argv[++i];
        };
        if (arg == "--at")
            o.atMs = (uint32_t)std::llround(Number(arg, value(), 0, 86400) * 1000);
        else if (arg == "--fps")
            o.fps = true;
        else if (arg == "--rate")
            o.rate = Number(arg, value(), 0.01, 1000);
        else if (arg == "--clock")
            o.clock = (uint32_t)Number(arg, value(), 0, 4294967295.0);
        else if (arg == "--frames")
            o.frames = (int64_t)Number(arg, value(), 1, 10000);
        else if (arg.size() > 1 && arg[0] == '-')
            Usage(arg + ": unknown option");
        else if (haveOut)
            Usage(arg + ": only one OUT file");
        else {
            o.out = arg;
            haveOut = true;
        }
    }
    if (!haveOut)
        Usage("OUT: missing output file");
    const bool gif = EndsWith(o.out, ".gif");
    const bool series = o.out.find("%04d") != std::string::npos;
    if (o.frames > 1 && !gif && !series)
        Usage("OUT: with --frames above 1 it must contain %04d or end in .gif");
    if (!gif && !EndsWith(o.out, ".png"))
        Usage("OUT: must end in .png or .gif");
    if ((double)o.atMs * o.rate / 1000.0 > 1e7)
        Usage("--at: too many frames before it at this --rate");
    return o;
}

// Frame k's time in milliseconds: every 1/rate second before --at, then --at and on.
std::vector<uint32_t> Schedule(const Options& o, size_t* firstCaptured)
{
    std::vector<uint32_t> times;
    for (int64_t k = 0;; k++) {
        const double ms = std::round((double)k * 1000.0 / o.rate);
        if (ms >= o.atMs)
            break;
        times.push_back((uint32_t)ms);
    }
    *firstCaptured = times.size();
    for (int64_t j = 0; j < o.frames; j++)
        times.push_back(o.atMs + (uint32_t)std::round((double)j * 1000.0 / o.rate));
    return times;
}

Picture FromFront()
{
    return platform::Capture(headless::Front());
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* slash = strrchr(argv[0], '/'))
        program = slash + 1;
    else
        program = argv[0];
    const Options o = Parse(argc, argv);
    const bool gif = EndsWith(o.out, ".gif");
    const std::string firstPath = gif ? o.out : Numbered(o.out, 0);
    const std::string unwritable = CheckWritable(firstPath);
    if (!unwritable.empty()) {
        fprintf(stderr, "%s: %s\n", program, unwritable.c_str());
        return 1;
    }

    size_t firstCaptured;
    const std::vector<uint32_t> times = Schedule(o, &firstCaptured);
    std::vector<Picture> animation;
    std::string failure;
    headless::SetClock(o.clock);
    headless::SetFrameLimit(times.size() + 1);
    if (o.fps)
        headless::Script({headless::KeyDown(VK_SPACE)});
    // After frame n is shown: keep it if asked for, then set the clock for frame n + 1.
    headless::OnPresent([&](uint64_t n) {
        const size_t shown = (size_t)n - 1;
        if (shown >= firstCaptured && failure.empty()) {
            if (gif)
                animation.push_back(FromFront());
            else
                failure = WritePng(Numbered(o.out, (int64_t)(shown - firstCaptured)), FromFront());
        }
        if (n < times.size() && failure.empty())
            headless::SetClock(o.clock + times[n]);
        else
            headless::RequestClose();
    });

    platform::StartProgram();

    if (failure.empty() && headless::FramesPresented() < times.size())
        failure = "the program stopped before the captured frames were shown";
    if (failure.empty() && gif)
        failure = WriteGif(o.out, animation, o.rate);
    if (!failure.empty()) {
        fprintf(stderr, "%s: %s\n", program, failure.c_str());
        return 1;
    }
    return 0;
}
