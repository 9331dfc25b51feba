/*
 * Saves a shown picture on the calling thread, and renders clips on a worker thread. RECORD_Start
 * starts a separate effect process and hands it to Write, which asks it for one frame after
 * another and passes each to the encoder. Both threads share the Recorder: the worker sets outcome
 * and then finished, the caller sets cancelled, and RECORD_Finish must join the worker before
 * another recording can start.
 */
#include "recorder.h"

#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "effect.h"
#include "image.h"
#include "staged.h"
#include "video.h"
#include "views.h"

namespace {

using live::Recorder;

FILE* ffmpegLog;

// What FFmpeg says at the level asked for (the default callback's filter, which a callback of
// one's own replaces), into the log.
void ToLog(void* context, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    char line[1024];
    // Set anew at each call, so every message gets its context's prefix, even one that continues a
    // line.
    int prefix = 1;
    av_log_format_line(context, level, format, arguments, line, sizeof line, &prefix);
    if (ffmpegLog)
        fputs(line, ffmpegLog);
}

// In the captures folder: NAME-YYYYMMDD-HHMMSS.EXTENSION, or with -2, -3, ... after the
// time where that name is taken: a picture never replaces a file, nor writes through a
// link, that was there before.
std::string OutputName(const Recorder& r, const char* extension)
{
    char stamp[32];
    const time_t now = time(nullptr);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&now));
    mkdir(r.folder.c_str(), 0777);  // if it cannot be made, writing the file says why
    const std::string stem = r.folder + "/" + r.name + "-" + stamp;
    std::string name = stem + "." + extension;
    struct stat st;
    // lstat looks at a link itself, so a dangling one counts as taken too; stat would fail on it
    // and let the name pass as free.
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

std::string Write(Recorder* r, live::Effect* effect, double from, bool video, const std::string& tracks)
{
    // 3 seconds make 180 frames; 0.001 would round to 0, so at least one is written.
    const int64_t frames = std::max<int64_t>(1, std::llround(r->seconds * 60));
    StagedFiles files;
    std::string why;
    const int fd = files.Create(r->path, &why);
    if (fd < 0)
        return why;
    GifWriter gif;
    GifTiming timing(60, frames);
    VideoWriter mp4;
    // Without music the rate is 0, which skips the sound step below.
    live::MusicReader music(video ? r->music : nullptr);
    why = video ? mp4.Begin(fd, VideoWriter::Mp4, FX_WIDTH, FX_HEIGHT, r->scale ? r->scale : 2, 60, -1, music.Rate())
                : gif.Begin(fd, FX_WIDTH, FX_HEIGHT, r->scale ? r->scale : 1);
    const auto readMusic = [&music](uint64_t first, int16_t* frames, int32_t count) { music.Read(first, frames, count); };
    for (int64_t k = 0; k < frames && why.empty(); k++) {
        // Looked at before each frame, so a cut waits for the frame in hand and then leaves
        // without Commit.
        if (r->cancelled)
            return "the recording was cut short";
        // Base 0 marks the text as whole, and as the version stays 1 the process hands it to its
        // module only once.
        if (!tracks.empty())
            live::EFFECT_Tracks(effect, tracks, 1, 0);
        // Time is counted from k, not summed up, so rounding does not build up: from 2 s, frame 90
        // is at 3.5 s.
        if (!live::EFFECT_Render(effect, (float)(from + (double)k / 60), &why))
            return "the effect " + why;
        const platform::Picture picture = PictureOf(*effect->memory);
        // A GIF frame with delay 0 is left out, but the effect has still drawn it and so runs
        // through the same 60 steps a second.
        if (video)
            why = mp4.Add(picture);
        else if (const int delay = timing.Delay(k))
            why = gif.Add(picture, delay);
        if (video && why.empty() && music.Rate() > 0)
            why = mp4.AddSoundOfFrame(k, from, readMusic);
    }
    if (why.empty())
        why = video ? mp4.End() : gif.End();
    if (!why.empty())
        return WriteFailure(r->path, why);
    return files.Commit();
}

}  // namespace

void live::RECORD_LogTo(const std::string& path)
{
    ffmpegLog = fopen(path.c_str(), "a");
    if (ffmpegLog)
        setvbuf(ffmpegLog, nullptr, _IOLBF, 0);
    // Installed even when the log cannot be opened: messages are then dropped.
    av_log_set_callback(ToLog);
}

std::string live::RECORD_Picture(Recorder* r, const core::SurfaceView& front)
{
    // Cleared first, so a failed write is not tried again at the next picture.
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
    // Holds until RECORD_Finish has joined the worker; assigning over a joinable std::thread would
    // terminate the program.
    if (r->active)
        return "a recording is still being written: " + r->path;
    Effect effect;
    std::string why;
    if (!EFFECT_Start(&effect, nullptr, settings, &why))
        return "nothing to record: the effect " + why;
    // The runner's poll lists this pid as known; otherwise it would end the process as a stray.
    r->pid = effect.pid;
    r->path = OutputName(*r, video ? "mp4" : "gif");
    r->active = true;
    r->finished = r->cancelled = false;
    // The effect and the tracks are copied in: the local effect ends with this call, and later
    // track edits do not reach the recording.
    r->worker = std::thread([r, effect, video, at, tracks = r->tracks]() mutable {
        r->outcome = Write(r, &effect, at, video, tracks);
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
    // The outcome is the worker's to write until this returns.
    r->worker.join();
    r->active = false;
    r->pid = -1;
    return r->outcome.empty() ? "wrote " + r->path : r->outcome;
}
