// The effect's process. The effect runs in a program of its own (fxlive-effect-WxHxD,
// serve.cpp), started fresh for each effect, so that whatever it does (a crash, an
// abort, an exit, a frame that never ends, memory without end, processes of its own)
// costs that process and never the window. It draws into memory both share; the runner
// asks for one frame at a time over a pipe, waits at most the frame limit for the answer,
// and ends the process's whole group when it stops.
#ifndef TOOLS_LIVE_EFFECT_H
#define TOOLS_LIVE_EFFECT_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "fx.h"

namespace live {

const size_t kFrameBytes = (size_t)FX_WIDTH * FX_HEIGHT * FX_DEPTH / 8;

// What both processes see: this, then the frame.
struct Shared {
    uint32_t palette[256];  // the effect's palette after each answer (palettised mode)
    char why[256];          // why the module could not be loaded
    char crash[256];        // what the effect's process said of its crash: "SIGSEGV in FFX_Render, a.cpp:9"
    volatile int32_t overMemory;  // set by the effect's process when it crashes at its memory cap
    volatile int32_t crashing;    // set by the effect's process as its crash report begins
    volatile double loadedAt;     // monotonic seconds at which its module was loaded, and its FFX_Init
    volatile double initialisedAt;  // returned: the stages of a start, for what is measured only
    char unknown[64 * 258];       // the track names the effect asked for that the tracks lack, a line each
    // The runner's sync tracks: a new version is read before the next frame, the text whole
    // (tracksBase 0) or a change to version tracksBase; tracksTaken is the version the process
    // has taken. Pages of the text are used only as far as it goes.
    uint32_t tracksVersion, tracksBase;
    volatile uint32_t tracksTaken;
    char tracks[16 << 20];        // ended by a 0 (half a million keys take about 8 MB)
};

// The frame ends the shared memory (to within its alignment of 16), so that the effect's
// process can map an inaccessible page right after it: a write past its end faults there.
const size_t kPage = 4096;
const size_t kSharedBytes = (sizeof(Shared) + kFrameBytes + 15 + kPage - 1) / kPage * kPage;
const size_t kFrameOffset = (kSharedBytes - kFrameBytes) & ~(size_t)15;
inline uint8_t* FrameOf(Shared* shared)
{
    return (uint8_t*)shared + kFrameOffset;
}
inline const uint8_t* FrameOf(const Shared& shared)
{
    return (const uint8_t*)&shared + kFrameOffset;
}

// The requests, and the answers: FFX_Init's result, 1 for the others (kEnded for a frame at
// which the effect asked to end), or kNotLoaded. kLoad loads the module (the process loads
// it at its first request whatever it is): its time is seen apart from FFX_Init's.
enum Op : uint8_t { kLoad, kInit, kRender, kClose };
struct Request {
    Op op;
    float seconds;
};
const int32_t kNotLoaded = -1;
const int32_t kEnded = 2;

// How long a crash report (its place looked up by addr2line) may take once it has begun.
const double kCrashReportLimit = 10;

// How the effect's process is started and bounded.
struct EffectSettings {
    std::string program;     // fxlive-effect-WxHxD
    std::string module;      // what it loads when first asked
    double frameLimit = 1;   // seconds a frame may take; FFX_Init gets ten times as long
    size_t memoryMB = 2048;  // its address space
};

// One process of the effect, with its own memory, so that two can draw at once.
struct Effect {
    pid_t pid = -1;  // also its process group's
    int requests = -1, answers = -1;
    Shared* memory = nullptr;
    EffectSettings settings;
    bool ended = false;  // the last frame drawn asked to end the program (FX_End)
    enum Stage { kIdle, kLoading, kIniting, kStarted } starting = kIdle;
    enum Progress { kWaiting, kReady, kFailed };
    double startUntil = 0;  // when its load and FFX_Init have taken too long
    struct {
        double spawn, load, init;  // seconds each stage of its start took (spawn: 0 for a spare)
        double begun, ended;       // when the load was asked for, and when FFX_Init returned
    } times{};
    double reportUntil = 0;  // a frame ran out while it said it was crashing: its report is awaited till then
};

// A process for the module, waiting for its first request (it loads the module only then,
// so one can be started ahead). False, with the reason, when there is none.
bool EFFECT_Spawn(Effect* effect, const EffectSettings& settings, std::string* why);
// A start that holds no frame: a process (spare, when it has one for these settings, else a
// new one) asked to load the module, then for FFX_Init, the answers taken between frames by
// EFFECT_Progress. False, with the reason, when there is no process to ask.
bool EFFECT_Begin(Effect* effect, Effect* spare, const EffectSettings& settings, std::string* why);
// Where a begun start is, without waiting: kReady once FFX_Init has said yes; kFailed, with
// the reason, when the module does not load, FFX_Init refuses, crashes or takes longer than
// ten frames' limit (nothing of it is left then).
Effect::Progress EFFECT_Progress(Effect* effect, std::string* why);
// EFFECT_Progress until the start is over or the seconds are (never past its limit).
Effect::Progress EFFECT_Await(Effect* effect, double seconds, std::string* why);
// EFFECT_Begin, then waiting for its end: true once started, else false with the reason.
bool EFFECT_Start(Effect* effect, Effect* spare, const EffectSettings& settings, std::string* why);
// The version of the sync tracks the effect's process has taken (0: none yet), and the last
// one it was given.
uint32_t EFFECT_TracksTaken(const Effect& effect);
uint32_t EFFECT_TracksGiven(const Effect& effect);
// The sync tracks the effect reads from its next frame on: version's text whole (base 0) or
// its changes since version base; false when they do not fit.
bool EFFECT_Tracks(Effect* effect, const std::string& text, uint32_t version, uint32_t base);
// One frame at that time, drawn into effect->memory. False, with the reason, when the
// process is gone, too slow or no longer answering; it is then gone for good, or, when it
// said it was crashing, left to finish its report (reportUntil set: see EFFECT_Reported).
bool EFFECT_Render(Effect* effect, float seconds, std::string* why);
// The track names the effect asked for that its tracks lacked, as its process says.
std::vector<std::string> EFFECT_Unknown(const Effect& effect);
// FFX_Close (within a second), then the process and every process it started are gone.
// False, with the reason, when FFX_Close did not answer (in time).
bool EFFECT_Stop(Effect* effect, std::string* why);
// Whether an effect left to finish its crash report has ended (waiting up to wait seconds),
// or is past its time and ended now; then true with what it came to.
bool EFFECT_Reported(Effect* effect, double wait, std::string* why);
// The process and every process it started, ended at once, without FFX_Close.
void EFFECT_Kill(Effect* effect);

}  // namespace live

#endif
