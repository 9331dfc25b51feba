// PROGRAM-capture: runs the program's real WinMain on the headless back-end with a
// virtual clock and writes what the screen would show: a PNG, a numbered series of
// PNGs, an animated GIF, or a video.
//
// Frames are produced at --rate from time 0 up to --at, so that the program's state
// and the read-out's measurement are what a real run would have; then --frames
// frames from --at on are captured and handed to the encoder as they are made.
// Files appear whole under their names or not at all.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "crash.h"
#include "fx.h"
#include "headless.h"
#include "image.h"
#include "progress.h"
#include "segments.h"
#include "staged.h"
#include "video.h"

namespace {

const char* program = "capture";
const char kUsage[] =
    "usage: %s [--at SECONDS] [--fps] [--rate HZ] [--clock MS] [--frames N | --until SECONDS] [--scale N | --fit WxH]\n"
    "       [--quality Q] [--mute] [--dither] [--jobs N] OUT\n";
const char kHelp[] =
    "Runs the program on a virtual clock and writes what its screen shows.\n"
    "\n"
    "  --at SECONDS  time of the first captured frame (default 0)\n"
    "  --fps         press Space before the first frame: the frame-rate read-out is shown\n"
    "  --rate HZ     frames a second, before --at and in the capture (default 60)\n"
    "  --clock MS    the clock at start, which seeds the program's randomness (default 0)\n"
    "  --frames N    frames to capture (default 1; a video of a program that ends with its\n"
    "                music: to that end), as many as the disk holds\n"
    "  --until SECONDS  in place of --frames: every frame from --at to this time, both ends\n"
    "                included\n"
    "  --jobs N      video only: made by N processes side by side, each a range of the frames,\n"
    "                then joined (default: one for each core, for a video of 20 s or more)\n"
    "  --scale N     each pixel N x N, a whole factor from 1 to 8 (default 1; 4 for video)\n"
    "  --fit WxH     PNG and video: a frame of W x H pixels (1920x1080, 3840x2160) with the\n"
    "                picture scaled by the largest whole factor, centred on black\n"
    "  --quality Q   video only: the encoder's constant rate factor, lower is better and larger\n"
    "                (MP4 0 to 51, default 14; WebM 0 to 63, default 20)\n"
    "  --mute        video only: without the program's music\n"
    "  --dither      in GIF frames of more than 256 colours, spread each pixel's error over\n"
    "                its neighbours (smoother shades, larger files) instead of taking the\n"
    "                nearest colour\n"
    "  --length      print where the program ends with its music, in seconds (nothing for a\n"
    "                program that does not end so), and capture nothing\n"
    "  --help        this text\n"
    "\n"
    "OUT ending in .png is one picture, or one per frame when it contains %%04d (the frame's\n"
    "number); .gif is an animation (above 50 Hz, frames a GIF cannot show for 2 cs are left\n"
    "out and it keeps its real speed; a frame of at most 256 colours is exact, one of more gets\n"
    "256 chosen for its own colours); .mp4 is H.264 video, .webm VP9 video, each with the\n"
    "program's music over the frames captured (AAC in MP4, Opus in WebM) unless --mute.\n";

enum class Kind { Png, Series, Gif, Mp4, WebM };

// A capture is as long as the disk holds; the program's clock counts milliseconds in 32
// bits, so its time is kept within a day (a day at 1000 Hz is 86.4 million frames).
const double kMostFrames = 86400000;
const double kLastMs = 86400000;

bool IsVideo(Kind kind)
{
    return kind == Kind::Mp4 || kind == Kind::WebM;
}

struct Options {
    uint32_t atMs = 0;
    bool fps = false;
    bool dither = false;
    bool mute = false;
    double rate = 60;
    uint32_t clock = 0;
    int64_t frames = 1;
    bool framesGiven = false;
    int64_t untilMs = -1;  // --until: the last frame's time
    int jobs = 0;          // 0: chosen by the length
    bool segment = false;  // this process makes one range of a video's frames (role)
    SegmentRole role;
    int scale = 0;  // 0: the format's default
    Framing fit = {0, 0, 0, 0, 0};  // width 0: none
    int quality = -1;  // -1: the encoder's default
    std::string out;
    Kind kind = Kind::Png;
};

[[noreturn]] void Usage(const std::string& error)
{
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    fprintf(stderr, kUsage, program);
    exit(2);
}

// Plain decimal numbers only: digits, and for a fraction one point with digits after it.
bool IsDecimal(const char* text, bool whole)
{
    const char* p = text;
    while (*p >= '0' && *p <= '9')
        p++;
    if (p == text)
        return false;
    if (*p == '.' && !whole) {
        const char* fraction = ++p;
        while (*p >= '0' && *p <= '9')
            p++;
        if (p == fraction)
            return false;
    }
    return *p == 0;
}

double Number(const std::string& option, const char* text, double low, double high, bool whole)
{
    const double value = IsDecimal(text, whole) ? strtod(text, nullptr) : NAN;
    if (!(value >= low && value <= high)) {
        char range[128];
        snprintf(range, sizeof range, "expected %s from %g to %.10g", whole ? "a whole number" : "a decimal number",
                 low, high);
        Usage(option + ": " + range + ", got '" + text + "'");
    }
    return value;
}

// --fit WxH: the frame, and where the program's picture goes in it.
Framing Fit(const char* text)
{
    unsigned width = 0, height = 0;
    char end = 0;
    if (sscanf(text, "%5ux%5u%c", &width, &height, &end) != 2 || width < 1 || height < 1 || width > 16384 ||
        height > 16384)
        Usage(std::string("--fit: expected WIDTHxHEIGHT, each from 1 to 16384 (1920x1080), got '") + text + "'");
    if ((int32_t)width < FX_WIDTH || (int32_t)height < FX_HEIGHT)
        Usage("--fit: " + std::string(text) + " is smaller than the program's " + std::to_string(FX_WIDTH) + "x" +
              std::to_string(FX_HEIGHT));
    const core::Placement at = core::Fit((int32_t)width, (int32_t)height, FX_WIDTH, FX_HEIGHT);
    return {at.width / FX_WIDTH, (int32_t)width, (int32_t)height, at.x, at.y};
}

// Frames at `rate` from atMs on, the last at or just past endMs.
int64_t FramesUntil(int64_t endMs, uint32_t atMs, double rate)
{
    return (int64_t)std::ceil((double)(endMs - atMs) * rate / 1000.0 - 1e-9) + 1;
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

Kind KindOf(const std::string& out)
{
    if (EndsWith(out, ".gif"))
        return Kind::Gif;
    if (EndsWith(out, ".mp4"))
        return Kind::Mp4;
    if (EndsWith(out, ".webm"))
        return Kind::WebM;
    if (!EndsWith(out, ".png"))
        Usage("OUT: must end in .png, .gif, .mp4 or .webm");
    return out.find("%04d") != std::string::npos ? Kind::Series : Kind::Png;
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
        if (arg == "--help") {
            printf(kUsage, program);
            printf("\n");
            printf(kHelp);
            exit(0);
        } else if (arg == "--length") {
            if (const DWORD endMs = MUS_EndMs())
                printf("%.3f\n", endMs / 1000.0);
            exit(0);
        } else if (arg == "--at")
            o.atMs = (uint32_t)std::llround(Number(arg, value(), 0, 86400, false) * 1000);
        else if (arg == "--fps")
            o.fps = true;
        else if (arg == "--dither")
            o.dither = true;
        else if (arg == "--mute")
            o.mute = true;
        else if (arg == "--rate")
            o.rate = Number(arg, value(), 0.01, 1000, false);
        else if (arg == "--clock")
            o.clock = (uint32_t)Number(arg, value(), 0, 4294967295.0, true);
        else if (arg == "--frames")
            o.frames = (int64_t)Number(arg, value(), 1, kMostFrames, true), o.framesGiven = true;
        else if (arg == "--until")
            o.untilMs = std::llround(Number(arg, value(), 0, 86400, false) * 1000);
        else if (arg == "--jobs")
            o.jobs = (int)Number(arg, value(), 1, 64, true);
        else if (arg == "--segment") {
            if (!ParseSegmentRole(value(), &o.role))
                Usage("--segment: the capture tool's own option, for the processes it starts");
            o.segment = true;
        } else if (arg == "--scale")
            o.scale = (int)Number(arg, value(), 1, 8, true);
        else if (arg == "--fit")
            o.fit = Fit(value());
        else if (arg == "--quality")
            o.quality = (int)Number(arg, value(), 0, 63, true);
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
    o.kind = KindOf(o.out);
    if (o.untilMs >= 0) {
        if (o.framesGiven)
            Usage("--until: it counts the frames itself; leave out --frames");
        if (o.untilMs < (int64_t)o.atMs)
            Usage("--until: before --at");
        o.frames = FramesUntil(o.untilMs, o.atMs, o.rate);
        o.framesGiven = true;
    }
    if (o.frames > 1 && o.kind == Kind::Png)
        Usage("OUT: with --frames above 1 it must contain %04d or end in .gif, .mp4 or .webm");
    if (o.kind == Kind::Series && o.frames + 32 > StagedFiles::OpenFileLimit())
        Usage("--frames: a series is written all at once, and this system allows only " +
              std::to_string(StagedFiles::OpenFileLimit()) + " open files");
    if ((double)o.atMs * o.rate / 1000.0 > 1e7)
        Usage("--at: too many frames before it at this --rate");
    if ((double)o.atMs + (double)(o.frames - 1) * 1000.0 / o.rate > kLastMs) {
        char why[160];
        snprintf(why, sizeof why, "--frames: %lld frames from %g s at %g Hz end past a day of the program's time",
                 (long long)o.frames, o.atMs / 1000.0, o.rate);
        Usage(why);
    }
    const bool video = IsVideo(o.kind);
    if (o.fit.width > 0 && o.scale > 0)
        Usage("--fit: it takes the largest scale that fits; leave out --scale");
    if (o.fit.width > 0 && o.kind == Kind::Gif)
        Usage("--fit: for .png, .mp4 and .webm");
    if (o.fit.width > 0 && video && (o.fit.width % 2 || o.fit.height % 2))
        Usage("--fit: a video's width and height are even numbers");
    if (o.fit.width > 0)
        o.scale = o.fit.scale;
    if (o.scale == 0)
        o.scale = video ? 4 : 1;
    if (o.quality >= 0 && !video)
        Usage("--quality: for .mp4 and .webm only");
    if (o.mute && !video)
        Usage("--mute: for .mp4 and .webm only");
    if (o.jobs > 0 && !video)
        Usage("--jobs: for .mp4 and .webm only");
    if (o.quality > 51 && o.kind == Kind::Mp4)
        Usage("--quality: from 0 to 51 for .mp4");
    return o;
}

// ---------------------------------------------------------------- where frames go

class Sink {
public:
    virtual ~Sink() = default;
    virtual std::string Add(const Picture& frame, int64_t index) = 0;
    virtual std::string Finish() = 0;  // everything written: the files get their names

protected:
    StagedFiles files_;
};

class PngSink : public Sink {
public:
    PngSink(const Options& o) : pattern_(o.out), scale_(o.scale), fit_(o.fit) {}
    std::string Add(const Picture& frame, int64_t index) override
    {
        const std::string path = Numbered(pattern_, index);
        std::string why;
        const int fd = files_.Create(path, &why);
        if (fd >= 0 && !(why = WritePng(fd, fit_.width > 0 ? Framed(frame, fit_) : Scaled(frame, scale_))).empty())
            why = WriteFailure(path, why);
        return why;
    }
    std::string Finish() override { return files_.Commit(); }

private:
    std::string pattern_;
    int scale_;
    Framing fit_;
};

// One file for all frames: opened with the first frame, named when the encoder is done.
class FileSink : public Sink {
public:
    explicit FileSink(const Options& o) : o_(o) {}
    std::string Add(const Picture& frame, int64_t index) override
    {
        std::string why;
        if (fd_ < 0) {
            if ((fd_ = files_.Create(o_.out, &why)) < 0)
                return why;
            why = Begin(frame);
        }
        if (why.empty())
            why = Encode(frame, index);
        return why.empty() ? "" : WriteFailure(o_.out, why);
    }
    std::string Finish() override
    {
        const std::string why = End();
        return why.empty() ? files_.Commit() : WriteFailure(o_.out, why);
    }

protected:
    virtual std::string Begin(const Picture& first) = 0;
    virtual std::string Encode(const Picture& frame, int64_t index) = 0;
    virtual std::string End() = 0;
    const Options& o_;
    int fd_ = -1;
};

class GifSink : public FileSink {
public:
    explicit GifSink(const Options& o) : FileSink(o), timing_(o.rate, o.frames) {}

private:
    std::string Begin(const Picture& first) override
    {
        // A GIF grows with its pixels and frames; said first, so a large one is no surprise.
        fprintf(stderr, "%s: %s: a GIF of %d x %d pixels, %lld frames\n", program, o_.out.c_str(),
                first.width * o_.scale, first.height * o_.scale, (long long)o_.frames);
        return gif_.Begin(fd_, first.width, first.height, o_.scale, o_.dither);
    }
    std::string Encode(const Picture& frame, int64_t index) override
    {
        const int delay = timing_.Delay(index);
        return delay == 0 ? "" : gif_.Add(frame, delay);
    }
    std::string End() override { return gif_.End(); }
    GifTiming timing_;
    GifWriter gif_;
};

// A video, with the program's music over exactly the frames captured.
class VideoSink : public FileSink {
public:
    explicit VideoSink(const Options& o) : FileSink(o), soundRate_(o.mute ? 0 : MUS_Rate()) {}

private:
    std::string Begin(const Picture& first) override
    {
        if (o_.fit.width > 0)
            video_.FitInto(o_.fit);
        return video_.Begin(fd_, o_.kind == Kind::Mp4 ? VideoWriter::Mp4 : VideoWriter::WebM, first.width,
                            first.height, o_.scale, o_.rate, o_.quality, soundRate_);
    }
    std::string Encode(const Picture& frame, int64_t index) override
    {
        std::string why = video_.Add(frame);
        if (why.empty() && soundRate_ > 0)
            why = video_.AddSoundOfFrame(index, (double)o_.atMs / 1000.0, MUS_Decode);
        return why;
    }
    std::string End() override { return video_.End(); }
    VideoWriter video_;
    const int32_t soundRate_;
};

// One range of a video's frames, silent, into the file the tool gave (the tool joins the
// ranges and adds the sound), its count reported as it goes.
class SegmentSink : public Sink {
public:
    explicit SegmentSink(const Options& o) : o_(o) {}
    std::string Add(const Picture& frame, int64_t) override
    {
        std::string why;
        if (made_ == 0) {
            if (o_.fit.width > 0)
                video_.FitInto(o_.fit);
            video_.UseThreads(o_.role.threads);
            why = video_.Begin(o_.role.file, o_.kind == Kind::Mp4 ? VideoWriter::Mp4 : VideoWriter::WebM,
                               frame.width, frame.height, o_.scale, o_.rate, o_.quality);
        }
        if (why.empty())
            why = video_.Add(frame);
        if (++made_ % 16 == 0)
            ReportFrames(o_.role, made_);
        return why;
    }
    std::string Finish() override
    {
        const std::string why = made_ > 0 ? video_.End() : "";
        ReportFrames(o_.role, made_);
        return why;
    }

private:
    const Options& o_;
    VideoWriter video_;
    int64_t made_ = 0;
};

std::unique_ptr<Sink> SinkFor(const Options& o)
{
    if (o.segment)
        return std::make_unique<SegmentSink>(o);
    switch (o.kind) {
    case Kind::Gif: return std::make_unique<GifSink>(o);
    case Kind::Mp4:
    case Kind::WebM: return std::make_unique<VideoSink>(o);
    default: return std::make_unique<PngSink>(o);
    }
}

// ---------------------------------------------------------------- the run

// Frame k's time in milliseconds: every 1/rate second before --at, then --at and on.
class Schedule {
public:
    explicit Schedule(const Options& o) : o_(o)
    {
        while (Step(first_) < o.atMs)
            first_++;
        skipped_ = o.segment ? o.role.first : 0;
    }
    int64_t First() const { return first_ + skipped_; }  // the first frame this process captures
    int64_t Total() const { return First() + Frames(); }
    int64_t Frames() const { return o_.segment ? o_.role.count : o_.frames; }
    uint32_t Ms(int64_t k) const { return k < first_ ? Step(k) : o_.atMs + Step(k - first_); }

private:
    uint32_t Step(int64_t k) const { return (uint32_t)std::round((double)k * 1000.0 / o_.rate); }
    const Options& o_;
    int64_t first_ = 0, skipped_ = 0;
};

void EndedAfter(int64_t made, int64_t asked)
{
    fprintf(stderr, "%s: the program ended itself after %lld of the %lld frames; the capture ends there\n", program,
            (long long)made, (long long)asked);
}

// A video of a program that ends at its music's end, without --frames: to the end, said
// first (the host shows the frame at the end's time, then closes).
void ToTheEnd(Options* o)
{
    const DWORD endMs = MUS_EndMs();
    if (o->framesGiven || !IsVideo(o->kind) || endMs <= o->atMs)
        return;
    o->frames = FramesUntil(endMs, o->atMs, o->rate);
    fprintf(stderr, "%s: the program ends with its music at %.2f s: %lld frames from %.2f s\n", program,
            endMs / 1000.0, (long long)o->frames, o->atMs / 1000.0);
}

// Runs the program on the schedule, each captured frame into the sink; "" or why it failed.
std::string Capture(const Options& o, const Schedule& schedule, Sink* sink)
{
    std::string failure;
    {
        Progress progress(program, "frames");
        headless::SetClock(o.clock);
        headless::SetFrameLimit((uint64_t)schedule.Total() + 1);
        if (o.fps)
            headless::Script({headless::KeyDown(backend::Key::Space)});
        // After frame n is shown: hand it on if it is captured, then set the clock for frame n + 1.
        headless::OnPresent([&](uint64_t n) {
            const int64_t shown = (int64_t)n - 1;
            if (shown >= schedule.First() && failure.empty())
                failure = sink->Add(platform::Capture(headless::Front()), shown - schedule.First());
            if (!o.segment)
                progress.Show((int64_t)n, schedule.Total());
            if ((int64_t)n < schedule.Total() && failure.empty())
                headless::SetClock(o.clock + schedule.Ms((int64_t)n));
            else
                headless::RequestClose();
        });
        platform::StartProgram();
    }
    const int64_t shown = (int64_t)headless::FramesPresented();
    if (failure.empty() && shown < schedule.Total()) {
        if (!FX_ended)
            failure = "the program stopped before the captured frames were shown";
        else if (o.segment)  // the tool says where the program ended
            ;
        else if (shown <= schedule.First())
            failure = "the program ended itself before --at";
        else if (o.framesGiven)  // the end is the video's end: nothing follows it
            EndedAfter(shown - schedule.First(), o.frames);
    }
    return failure.empty() ? sink->Finish() : failure;
}

// Processes for the frames when it measures faster: a video long enough to share between
// the cores (each range at least 10 s at 60 Hz).
int JobsFor(const Options& o)
{
    if (!IsVideo(o.kind) || o.segment)
        return 1;
    if (o.jobs > 0)
        return (int)std::min<int64_t>(o.jobs, o.frames);
    const int64_t cores = sysconf(_SC_NPROCESSORS_ONLN);
    return (int)std::max<int64_t>(1, std::min<int64_t>(cores, o.frames / 600));
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The video made in ranges side by side, then joined with the music of its frames.
std::string CaptureInSegments(const Options& o, int jobs, char** argv)
{
    Segments segments;
    {
        Progress progress(program, "frames");
        const std::string why = segments.Make(argv, o.frames, jobs, Folder(o.out), &progress);
        if (!why.empty())
            return why;
    }
    const std::vector<Segments::Part>& parts = segments.Parts();
    if (parts[0].made == 0)
        return "the program ended itself before --at";
    StagedFiles files;
    std::string why;
    const int fd = files.Create(o.out, &why);
    if (fd < 0)
        return why;
    VideoWriter video;
    const int32_t soundRate = o.mute ? 0 : MUS_Rate();
    why = video.BeginJoin(fd, o.kind == Kind::Mp4 ? VideoWriter::Mp4 : VideoWriter::WebM, parts[0].file, o.rate,
                          soundRate);
    int64_t joined = 0;
    Progress progress(program, "frames joined");
    for (const Segments::Part& part : parts) {
        if (!why.empty() || part.made == 0)
            break;
        why = video.AddSegment(part.file, &joined, [&](int64_t k) {
            progress.Show(k + 1, o.frames);
            return soundRate > 0 ? video.AddSoundOfFrame(k, (double)o.atMs / 1000.0, MUS_Decode) : "";
        });
        if (part.made < part.asked)  // the program ended itself in this range
            break;
    }
    if (why.empty())
        why = video.End();
    if (!why.empty())
        return WriteFailure(o.out, why);
    if (joined < o.frames && o.framesGiven)
        EndedAfter(joined, o.frames);
    return files.Commit();
}

}  // namespace

int main(int argc, char** argv)
{
    CRASH_Catch(CRASH_ReportAndExit);  // a crash is said with its place, and leaves no file
    const char* slash = strrchr(argv[0], '/');
    program = slash ? slash + 1 : argv[0];
    Options o = Parse(argc, argv);
    if (!o.segment)
        ToTheEnd(&o);
    // What cannot take its file is reported before the run, not after it.
    for (int64_t k = 0; k < (o.kind == Kind::Series ? o.frames : 1) && !o.segment; k++) {
        const std::string why = StagedFiles::Check(Numbered(o.out, k));
        if (!why.empty()) {
            fprintf(stderr, "%s: %s\n", program, why.c_str());
            return 1;
        }
    }
    const int jobs = JobsFor(o);
    std::string failure;
    if (jobs > 1) {
        failure = CaptureInSegments(o, jobs, argv);
    } else {
        const Schedule schedule(o);
        std::unique_ptr<Sink> sink = SinkFor(o);
        failure = Capture(o, schedule, sink.get());
    }
    if (!failure.empty()) {
        fprintf(stderr, "%s: %s\n", program, failure.c_str());
        return 1;
    }
    return 0;
}
