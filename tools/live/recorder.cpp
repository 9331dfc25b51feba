#include "recorder.h"

#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "effect.h"
#include "image.h"
#include "staged.h"
#include "video.h"
#include "views.h"

namespace {

using live::Recorder;

// Where the runner was started: NAME-YYYYMMDD-HHMMSS.EXTENSION, or with -2, -3, ... after
// the time where that name is taken: a picture never replaces a file, nor writes through a
// link, that was there before.
std::string OutputName(const Recorder& r, const char* extension)
{
    char stamp[32];
    const time_t now = time(nullptr);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&now));
    const std::string stem = r.name + "-" + stamp;
    std::string name = stem + "." + extension;
    struct stat st;
    for (int n = 2; lstat(name.c_str(), &st) == 0; n++)
        name = stem + "-" + std::to_string(n) + "." + extension;
    return name;
}

// A frame an effect's process drew, as the screen would show it.
platform::Picture PictureOf(const live::Shared& memory)
{
    platform::Picture p;
    p.width = FX_WIDTH;
    p.height = FX_HEIGHT;
    p.pixels.resize((size_t)FX_WIDTH * FX_HEIGHT);
    if (FX_DEPTH == 8)
        for (size_t i = 0; i < p.pixels.size(); i++)
            p.pixels[i] = memory.palette[live::FrameOf(memory)[i]];
    else
        memcpy(p.pixels.data(), live::FrameOf(memory), live::kFrameBytes);
    return p;
}

std::string Write(Recorder* r, live::Effect* effect, double from, bool video)
{
    const int64_t frames = std::max<int64_t>(1, std::llround(r->seconds * 60));
    StagedFiles files;
    std::string why;
    const int fd = files.Create(r->path, &why);
    if (fd < 0)
        return why;
    GifWriter gif;
    GifTiming timing(60, frames);
    VideoWriter mp4;
    why = video ? mp4.Begin(fd, VideoWriter::Mp4, FX_WIDTH, FX_HEIGHT, 4, 60) : gif.Begin(fd, FX_WIDTH, FX_HEIGHT, 1);
    for (int64_t k = 0; k < frames && why.empty(); k++) {
        if (r->cancelled)
            return "the recording was cut short";
        if (!live::EFFECT_Render(effect, (float)(from + (double)k / 60), &why))
            return "the effect " + why;
        const platform::Picture picture = PictureOf(*effect->memory);
        if (video)
            why = mp4.Add(picture);
        else if (const int delay = timing.Delay(k))
            why = gif.Add(picture, delay);
    }
    if (why.empty())
        why = video ? mp4.End() : gif.End();
    if (!why.empty())
        return WriteFailure(r->path, why);
    return files.Commit();
}

}  // namespace

std::string live::RECORD_Picture(Recorder* r, const core::SurfaceView& front)
{
    r->pictureAsked = false;
    const std::string path = OutputName(*r, "png");
    StagedFiles files;
    std::string why;
    const int fd = files.Create(path, &why);
    if (fd >= 0 && (why = WritePng(fd, platform::Capture(front))).empty())
        why = files.Commit();
    return why.empty() ? "wrote " + path : why;
}

std::string live::RECORD_Start(Recorder* r, const EffectSettings& settings, double at, bool video)
{
    if (r->active)
        return "a recording is still being written: " + r->path;
    Effect effect;
    std::string why;
    if (!EFFECT_Start(&effect, nullptr, settings, &why))
        return "nothing to record: the effect " + why;
    r->pid = effect.pid;
    r->path = OutputName(*r, video ? "mp4" : "gif");
    r->active = true;
    r->finished = r->cancelled = false;
    r->worker = std::thread([r, effect, video, at]() mutable {
        r->outcome = Write(r, &effect, at, video);
        std::string why;
        EFFECT_Stop(&effect, &why);
        r->finished = true;
    });
    return "recording " + r->path;
}

std::string live::RECORD_Finish(Recorder* r, bool cut)
{
    if (!r->active || (!cut && !r->finished))
        return "";
    r->cancelled = cut;
    r->worker.join();
    r->active = false;
    r->pid = -1;
    return r->outcome.empty() ? "wrote " + r->path : r->outcome;
}
