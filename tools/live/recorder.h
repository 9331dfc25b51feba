// Pictures and recordings of the effect: S writes the picture as shown; G and M the next
// seconds of the effect from its time now, at 60 frames a second, as a GIF or an MP4 (with
// the music under its frames),
// drawn by a process of the effect's own and written by a thread while the session goes
// on. Each file goes through the capture tool's writer and its file rules, into the
// captures folder beside the sources; FFmpeg's own messages go to a log file, not the
// terminal.
#ifndef TOOLS_LIVE_RECORDER_H
#define TOOLS_LIVE_RECORDER_H

#include <atomic>
#include <string>
#include <thread>

#include "backend.h"
#include "effect.h"
#include "player.h"

namespace live {

struct Recorder {
    std::string name;           // the program: files are NAME-YYYYMMDD-HHMMSS.EXTENSION
    std::string folder;         // where they go, made when first needed
    double seconds = 3;         // how much of the effect G and M record
    int scale = 0;              // each pixel scale x scale in G and M; 0: 1 for a GIF, 2 for an MP4
    Music music;                // what M's videos carry under their frames; none without
    std::string tracks;         // the sync tracks the effect reads; "" for the module's own
    bool pictureAsked = false;  // S was pressed: the next picture shown is written
    std::thread worker;         // the recording being written, while active
    pid_t pid = -1;             // the effect's process that draws it
    std::atomic<bool> finished{false}, cancelled{false};
    std::string path, outcome;  // its file, and what went wrong (empty: nothing)
    bool active = false;
};

// FFmpeg's messages (errors only) into that file from now on, instead of the terminal.
void RECORD_LogTo(const std::string& path);
// Each returns what to tell the writer (empty: nothing).
// The picture on the screen, as a PNG where the runner was started.
std::string RECORD_Picture(Recorder* recorder, const core::SurfaceView& front);
// A recording of the module's effect from the time at, drawn by a new process of it; one
// at a time (RECORD_Finish says when the last is done).
std::string RECORD_Start(Recorder* recorder, const EffectSettings& effect, double at, bool video);
// Once the recording's thread is done (or at once, cutting it short, when cut).
std::string RECORD_Finish(Recorder* recorder, bool cut);

}  // namespace live

#endif
