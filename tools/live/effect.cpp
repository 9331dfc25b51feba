#include "effect.h"
#include "crash.h"
#include "now.h"
#include "reaper.h"

#include <math.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

using live::Effect;

const double kCloseLimit = 1;  // seconds FFX_Close may take

void Forget(Effect* e)
{
    close(e->requests);
    close(e->answers);
    if (e->memory)
        munmap(e->memory, live::kSharedBytes);
    live::REAPER_Track(e->pid, false);
    *e = Effect{};
}

// The process and its group ended and waited for (bounded), then forgotten; its status.
int End(Effect* e)
{
    const int status = live::REAPER_EndGroup(e->pid);
    Forget(e);
    return status;
}

// Whether the process ends within that many seconds. It is looked at without being reaped,
// so that its group is ended whole.
bool EndsWithin(pid_t pid, double seconds)
{
    const double deadline = live::Now() + seconds;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return true;
        if (live::Now() >= deadline)
            return false;
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

// Why a process that stopped answering did, from what the runner sees: it ended by a signal
// (a crash: then what its process wrote of it, and whether it was at its memory cap, are
// believed), exited, or closed its end and went on (then it is ended as a hang is). Its
// pipe closes as it ends, so a crash has ended by then: no long wait here.
std::string Ended(Effect* e)
{
    const bool running = !EndsWithin(e->pid, 0.2);
    const bool overMemory = e->memory->overMemory;
    const char* crash = e->memory->crash;  // the effect's process can write anything there
    const std::string crashSaid(crash, strnlen(crash, sizeof e->memory->crash));
    const size_t megabytes = e->settings.memoryMB;
    const int status = End(e);
    if (running)
        return "stopped answering (it closed its end of the pipe) and was ended";
    if (WIFSIGNALED(status) && overMemory)
        return "used more than " + std::to_string(megabytes) + " MB";
    if (WIFSIGNALED(status))
        return !crashSaid.empty() ? crashSaid : std::string("crashed: ") + CRASH_SignalName(WTERMSIG(status));
    return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

// Whether a process that keeps the runner waiting has taken its memory up to its cap (it then
// waits on memory that never comes, or pages what it has): that is the reason to say. A
// sanitized build's effect has no cap.
bool AtItsCap(const Effect& e)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)e;
    return false;
#else
    std::ifstream statm("/proc/" + std::to_string(e.pid) + "/statm");
    size_t pages = 0;
    return statm >> pages && pages * (size_t)sysconf(_SC_PAGESIZE) >= (e.settings.memoryMB << 20) / 10 * 9;
#endif
}

// What is said of a process that took longer than its limit for a request.
std::string TookLonger(const Effect& e, double limit, const char* what)
{
    if (AtItsCap(e))
        return "used more than " + std::to_string(e.settings.memoryMB) + " MB";
    char text[96];
    snprintf(text, sizeof text, "took longer than %g s for %s", limit, what);
    return text;
}

// A request sent; false, with the reason, when the process is gone (it is then forgotten).
bool Send(Effect* e, live::Op op, float seconds, std::string* why)
{
    const live::Request r{op, seconds};
    if (write(e->requests, &r, sizeof r) == (ssize_t)sizeof r)
        return true;
    *why = Ended(e);
    return false;
}

// Whether the answer has come, waiting up to wait seconds: 1 with it, 0 when it has not yet,
// -1 with the reason when the process has gone (it is then forgotten).
int Answer(Effect* e, double wait, int32_t* answer, std::string* why)
{
    pollfd ready{e->answers, POLLIN, 0};
    const int n = poll(&ready, 1, wait > 0 ? (int)(wait * 1000) + 1 : 0);
    if (n <= 0)
        return 0;  // none yet, or a signal came: the caller looks at its time and asks again
    if (read(e->answers, answer, sizeof *answer) == (ssize_t)sizeof *answer)
        return 1;
    *why = Ended(e);
    return -1;
}

// One request and its answer within its limit. False, with the reason, when the process
// is gone, too slow or no longer answering; it is then gone for good.
bool Ask(Effect* e, live::Op op, float seconds, double limit, int32_t* answer, std::string* why)
{
    if (!Send(e, op, seconds, why))
        return false;
    const double deadline = live::Now() + limit;
    for (;;) {
        const int got = Answer(e, deadline - live::Now(), answer, why);
        if (got != 0)
            return got > 0;
        if (live::Now() >= deadline) {
            *why = TookLonger(*e, limit, op == live::kRender ? "a frame" : op == live::kInit ? "FFX_Init" : "FFX_Close");
            if (e->memory->crashing && op == live::kRender) {  // perhaps a crash being reported: waited for between frames
                e->reportUntil = live::Now() + live::kCrashReportLimit;
                *why += " (it says it crashed: its report follows)";
            } else {
                End(e);
            }
            return false;
        }
    }
}

// The reason a start failed, the process ended.
std::string Refused(Effect* e, int32_t answer)
{
    // The effect's process can write anything there: read no further than the field.
    const char* loaded = e->memory->why;
    const std::string why = answer == live::kNotLoaded
                                ? "its module does not load: " + std::string(loaded, strnlen(loaded, sizeof e->memory->why))
                                : "its FFX_Init returned 0";
    live::EFFECT_Kill(e);
    return why;
}

}  // namespace

bool live::EFFECT_Begin(Effect* e, Effect* spare, const EffectSettings& settings, std::string* why)
{
    const double begun = Now();
    if (spare && spare->pid >= 0 && spare->settings.module == settings.module &&
        spare->settings.memoryMB == settings.memoryMB) {
        *e = *spare;
        *spare = Effect{};
        e->settings = settings;
    } else if (!EFFECT_Spawn(e, settings, why)) {
        return false;
    }
    e->starting = Effect::kLoading;
    e->times = {};
    e->times.begun = Now();
    e->times.spawn = e->times.begun - begun;
    e->startUntil = e->times.begun + 10 * settings.frameLimit;
    // Both asked at once: the answers are taken as they come, no frame between them.
    return Send(e, kLoad, 0, why) && Send(e, kInit, 0, why);
}

namespace {

// Each stage's time, as the effect's process noted it, within what the runner saw: a note
// out of that span (the process can write anything there) counts at the span's end.
void Timed(Effect* e)
{
    const auto within = [&](double at) { return at >= e->times.begun && at <= e->times.ended ? at : e->times.ended; };
    const double loaded = within(e->memory->loadedAt);
    e->times.load = loaded - e->times.begun;
    e->times.init = std::max(loaded, within(e->memory->initialisedAt)) - loaded;
}

}  // namespace

live::Effect::Progress live::EFFECT_Progress(Effect* e, std::string* why)
{
    for (;;) {
        int32_t answer = 0;
        const int got = Answer(e, 0, &answer, why);
        if (got < 0)
            return Effect::kFailed;
        if (got == 0 && Now() < e->startUntil)
            return Effect::kWaiting;
        if (got == 0) {
            *why = TookLonger(*e, 10 * e->settings.frameLimit, "FFX_Init");
            EFFECT_Kill(e);
            return Effect::kFailed;
        }
        if (answer != 1) {
            *why = Refused(e, answer);
            return Effect::kFailed;
        }
        if (e->starting == Effect::kIniting) {
            e->starting = Effect::kStarted;
            e->times.ended = Now();
            Timed(e);
            return Effect::kReady;
        }
        e->starting = Effect::kIniting;
    }
}

live::Effect::Progress live::EFFECT_Await(Effect* e, double seconds, std::string* why)
{
    const double until = std::min(Now() + seconds, e->startUntil + 0.001);
    for (;;) {
        const Effect::Progress progress = EFFECT_Progress(e, why);
        if (progress != Effect::kWaiting || Now() >= until)
            return progress;
        pollfd ready{e->answers, POLLIN, 0};
        poll(&ready, 1, (int)((until - Now()) * 1000) + 1);
    }
}

bool live::EFFECT_Start(Effect* e, Effect* spare, const EffectSettings& settings, std::string* why)
{
    return EFFECT_Begin(e, spare, settings, why) && EFFECT_Await(e, HUGE_VAL, why) == Effect::kReady;
}

bool live::EFFECT_Render(Effect* e, float seconds, std::string* why)
{
    int32_t answer = 1;
    const bool drawn = Ask(e, kRender, seconds, e->settings.frameLimit, &answer, why);
    e->ended = drawn && answer == kEnded;
    return drawn;
}

bool live::EFFECT_Stop(Effect* e, std::string* why)
{
    if (e->pid < 0)
        return true;
    int32_t answer;
    if (!Ask(e, kClose, 0, kCloseLimit, &answer, why))
        return false;
    End(e);  // after FFX_Close, whatever the effect left running goes with it
    return true;
}

void live::EFFECT_Kill(Effect* e)
{
    if (e->pid >= 0)
        End(e);
}

bool live::EFFECT_Reported(Effect* e, double wait, std::string* why)
{
    if (e->pid < 0)
        return false;
    if (EndsWithin(e->pid, std::max(0.0, std::min(wait, e->reportUntil - Now())))) {
        *why = Ended(e);
        return true;
    }
    if (Now() < e->reportUntil)
        return false;
    EFFECT_Kill(e);
    *why = "did not end within " + std::to_string((int)kCrashReportLimit) + " s of saying it crashed, and was ended";
    return true;
}
