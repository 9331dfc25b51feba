#include "live.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "font.h"
#include "fx.h"
#include "image.h"
#include "staged.h"
#include "video.h"
#include "views.h"

extern char** environ;

namespace {

live::Settings settings;

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// ---------------------------------------------------------------- the effect's process

// The effect runs in a process of its own, forked from the runner, so that a crash,
// an abort or a frame that never ends costs that process and never the window. It
// draws into memory both processes share; the runner asks for one frame at a time.
const size_t kFrameBytes = (size_t)FX_WIDTH * FX_HEIGHT * FX_DEPTH / 8;

struct Shared {
    uint32_t palette[256];  // the effect's palette after each answer (palettised mode)
    char why[256];          // why the module could not be loaded
    alignas(16) uint8_t frame[kFrameBytes];
};

enum Op : uint8_t { kInit, kRender, kClose };
struct Request {
    Op op;
    float seconds;
};
// An answer: FFX_Init's result, or kNotLoaded.
const int32_t kNotLoaded = -1;

struct Child {
    pid_t pid = -1;
    int requests = -1, answers = -1;
    Shared* memory = nullptr;  // its own, so that two can draw at once
};
Child current;

// In the effect's process: load the module and answer requests until told to close or
// the runner is gone (its end of the pipe closes; in the middle of a frame the kernel
// ends this process with it). Only _exit: the runner's exit handlers are not its own.
[[noreturn]] void Serve(int requests, int answers, Shared* shared)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The effect's crashes end this process with their signal, for the runner to name.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(s, SIG_DFL);
    // Forked ahead of its need (see ForkSpare), the process loads the module only when
    // first asked: by then it is the newest build.
    Request r;
    if (read(requests, &r, sizeof r) != (ssize_t)sizeof r)
        _exit(0);
    void* module = dlopen(settings.module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto init = module ? (int32_t(*)(void*))dlsym(module, "FXLIVE_Init") : nullptr;
    auto render = module ? (void (*)(void*, float))dlsym(module, "FXLIVE_Render") : nullptr;
    auto close = module ? (void (*)(void))dlsym(module, "FXLIVE_Close") : nullptr;
    const bool loaded = init && render && close;
    if (!loaded)
        snprintf(shared->why, sizeof shared->why, "%s", module ? "the module lacks the effect's calls" : dlerror());
    do {
        int32_t result = 1;
        if (!loaded) {
            result = kNotLoaded;
        } else if (r.op == kInit) {
            if (FX_DEPTH == 8)
                PAL_Init(NULL);  // an effect starts on the palette the host gives it at start-up
            result = init(shared->frame);
        } else if (r.op == kRender) {
            render(shared->frame, r.seconds);
        } else {
            close();
        }
        memcpy(shared->palette, PAL_entries, sizeof shared->palette);
        if (write(answers, &result, sizeof result) != (ssize_t)sizeof result || r.op == kClose)
            break;
    } while (read(requests, &r, sizeof r) == (ssize_t)sizeof r);
    _exit(0);
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGKILL: return "SIGKILL";
    }
    return "a signal";
}

void Forget(Child* c)
{
    close(c->requests);
    close(c->answers);
    if (c->memory)
        munmap(c->memory, sizeof(Shared));
    *c = Child{};
}

void Kill(Child* c)
{
    if (c->pid < 0)
        return;
    kill(c->pid, SIGKILL);
    waitpid(c->pid, nullptr, 0);
    Forget(c);
}

// How a process that stopped answering ended.
std::string Ended(Child* c)
{
    int status = 0;
    waitpid(c->pid, &status, 0);
    Forget(c);
    if (WIFSIGNALED(status))
        return std::string("crashed: ") + SignalName(WTERMSIG(status));
    return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

// One request and its answer within the frame limit (FFX_Init and FFX_Close get ten
// times as long). False, with the reason, when the process is gone or too slow; it is
// then gone for good.
bool Ask(Child* c, Op op, float seconds, int32_t* answer, std::string* why)
{
    const Request r{op, seconds};
    if (write(c->requests, &r, sizeof r) != (ssize_t)sizeof r) {
        *why = Ended(c);
        return false;
    }
    const double limit = op == kRender ? settings.frameLimit : 10 * settings.frameLimit;
    const double deadline = Now() + limit;
    pollfd ready{c->answers, POLLIN, 0};
    for (;;) {
        const int left = (int)((deadline - Now()) * 1000) + 1;
        const int n = left > 0 ? poll(&ready, 1, left) : 0;
        if (n > 0)
            break;
        if (n == 0) {
            Kill(c);
            char text[64];
            snprintf(text, sizeof text, "took longer than %g s for %s", limit,
                     op == kRender ? "a frame" : op == kInit ? "FFX_Init" : "FFX_Close");
            *why = text;
            return false;
        }
        if (errno != EINTR) {
            Kill(c);
            *why = std::string("cannot wait for it: ") + strerror(errno);
            return false;
        }
    }
    if (read(c->answers, answer, sizeof *answer) != (ssize_t)sizeof *answer) {
        *why = Ended(c);
        return false;
    }
    return true;
}

// A process for the effect, waiting for its first request. False, with the reason, when
// there is none.
bool Fork(Child* c, std::string* why)
{
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        *why = std::string("no memory to share with it: ") + strerror(errno);
        return false;
    }
    Shared* shared = (Shared*)memory;
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0) {
        munmap(memory, sizeof(Shared));
        *why = std::string("cannot start it: ") + strerror(errno);
        return false;
    }
    if (pipe2(answers, O_CLOEXEC) != 0) {
        *why = std::string("cannot start it: ") + strerror(errno);
        munmap(memory, sizeof(Shared));
        close(requests[0]);
        close(requests[1]);
        return false;
    }
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(requests[1]);
        close(answers[0]);
        Serve(requests[0], answers[1], shared);
    }
    close(requests[0]);
    close(answers[1]);
    *c = Child{pid, requests[1], answers[0], shared};
    if (pid < 0) {
        *why = std::string("cannot start it: ") + strerror(errno);
        Forget(c);
        return false;
    }
    return true;
}

// One process forked ahead, between frames, for the next start: a save's new code then
// waits for no fork of the runner (3 to 6 ms, with SDL's and the GL driver's mappings).
Child spare;

void ForkSpare()
{
    std::string why;
    if (spare.pid < 0)
        Fork(&spare, &why);  // failing, the next start forks and says why
}

// A new process for the module, started with FFX_Init. False, with the reason, when it
// does not load, refuses, crashes or hangs; nothing of it is left then.
bool Start(Child* c, std::string* why)
{
    if (spare.pid >= 0) {
        *c = spare;
        spare = Child{};
    } else if (!Fork(c, why)) {
        return false;
    }
    int32_t answer = 0;
    if (!Ask(c, kInit, 0, &answer, why))
        return false;
    if (answer == 1)
        return true;
    *why = answer == kNotLoaded ? "its module does not load: " + std::string(c->memory->why) : "its FFX_Init returned 0";
    Kill(c);
    return false;
}

// FFX_Close in the effect's process, then the process is gone (Ask ends one that fails).
void Stop(Child* c)
{
    int32_t answer;
    std::string why;
    if (c->pid >= 0 && Ask(c, kClose, 0, &answer, &why)) {
        waitpid(c->pid, nullptr, 0);
        Forget(c);
    }
}

// ---------------------------------------------------------------- the effect's time

// The time the effect is given: the host's frame time, paused, stepped, moved, sped up,
// slowed down and looped by the writer's keys. Neither the host nor the effect know.
struct {
    double now = 0;        // seconds
    double lastHost = -1;  // the host's frame time at the last frame
    double speed = 1;
    bool paused = false;
    double loopA = -1, loopB = -1;  // the A-B loop's ends, -1 while unset
    bool restartOnSave = false;     // a swap starts the new code at 0
    bool used = false;              // a key has changed the time: the status line shows
    bool help = false;              // the keys are shown
} effectTime;

const double kFrameStep = 1.0 / 60;
const double kSpeeds[] = {0.25, 0.5, 1, 2, 4};

double Advance(double host)
{
    auto& t = effectTime;
    if (t.lastHost >= 0 && !t.paused)
        t.now += (host - t.lastHost) * t.speed;
    t.lastHost = host;
    if (t.loopB > t.loopA && t.now >= t.loopB)
        t.now = t.loopA + fmod(t.now - t.loopA, t.loopB - t.loopA);
    return t.now;
}

void Seek(double to)
{
    effectTime.now = to > 0 ? to : 0;
}

// A: the loop's start; B: its end, and looping; a third press clears it.
void MarkLoop()
{
    auto& t = effectTime;
    if (t.loopA < 0) {
        t.loopA = t.now;
    } else if (t.loopB < 0 && t.now != t.loopA) {
        t.loopB = std::max(t.now, t.loopA);
        t.loopA = std::min(t.now, t.loopA);
        t.now = t.loopA;
    } else {
        t.loopA = t.loopB = -1;
    }
}

const char kKeys[] =
    "P           pause, resume\n"
    "Left Right  a frame back, forward (pauses)\n"
    "Down Up     a second back, forward\n"
    "0           back to the start\n"
    "1 2 3 4 5   speed x1/4 x1/2 x1 x2 x4\n"
    "L           loop: mark A, mark B, clear\n"
    "R           a save restarts at 0, or goes on\n"
    "S           the picture as it is, as a PNG\n"
    "G  M        the next seconds from now, as a GIF, an MP4\n"
    "F1          these keys\n"
    "Space       frame rate    Escape  quit\n";

bool screenshotAsked;         // taken from the next picture shown
void Record(bool video);       // below

// The writer's keys; every other key goes to the program.
bool TakeKey(backend::Key key)
{
    using backend::Key;
    auto& t = effectTime;
    if (key >= Key::Digit1 && key <= Key::Digit5) {
        t.speed = kSpeeds[(int)key - (int)Key::Digit1];
    } else {
        switch (key) {
        case Key::P: t.paused = !t.paused; break;
        case Key::Right: t.paused = true; Seek(t.now + kFrameStep); break;
        case Key::Left: t.paused = true; Seek(t.now - kFrameStep); break;
        case Key::Up: Seek(t.now + 1); break;
        case Key::Down: Seek(t.now - 1); break;
        case Key::Digit0: Seek(0); break;
        case Key::L: MarkLoop(); break;
        case Key::R: t.restartOnSave = !t.restartOnSave; break;
        case Key::F1: t.help = !t.help; return true;
        case Key::S: screenshotAsked = true; return true;
        case Key::G: Record(false); return true;
        case Key::M: Record(true); return true;
        default: return false;
        }
    }
    t.used = true;
    return true;
}

// "t 12.34 s  x0.5  paused  loop 1.00-3.00  restart on save"
std::string Status()
{
    const auto& t = effectTime;
    char text[128];
    int n = snprintf(text, sizeof text, "t %.2f s  x%g", t.now, t.speed);
    if (t.paused)
        n += snprintf(text + n, sizeof text - (size_t)n, "  paused");
    if (t.loopB >= 0)
        n += snprintf(text + n, sizeof text - (size_t)n, "  loop %.2f-%.2f", t.loopA, t.loopB);
    else if (t.loopA >= 0)
        n += snprintf(text + n, sizeof text - (size_t)n, "  loop from %.2f", t.loopA);
    if (t.restartOnSave)
        snprintf(text + n, sizeof text - (size_t)n, "  restart on save");
    return text;
}

// ---------------------------------------------------------------- messages over the picture

std::string message;    // shown over the picture until the next good save
double changedAt = -1;  // when the save that the pending or new module answers was seen
bool justSwapped;

// Said over the picture and in one line on the terminal.
void Say(const std::string& what)
{
    message = settings.name + ": " + what;
    fprintf(stderr, "live: %s\n", message.c_str());
}

// The compiler's typographic quotes (U+2018, U+2019), as the font has them.
std::string Plain(const std::string& line)
{
    std::string plain;
    for (size_t i = 0; i < line.size(); i++) {
        if (line.compare(i, 2, "\xE2\x80") == 0 && i + 2 < line.size() &&
            (line[i + 2] == '\x98' || line[i + 2] == '\x99')) {
            plain += '\'';
            i += 2;
        } else {
            plain += line[i];
        }
    }
    return plain;
}

// The compiler's first line of a kind ("error", "warning"), without its folders: the
// file, the line and what it says. Empty when there is none.
std::string First(const std::string& output, const char* kind)
{
    const std::string tag = std::string(kind) + ":";
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = Plain(output.substr(start, end - start));
        start = end + 1;
        if (line.find(tag) == std::string::npos)
            continue;
        const size_t colon = line.find(':');
        const size_t slash = line.rfind('/', colon);
        return slash != std::string::npos && colon != std::string::npos ? line.substr(slash + 1) : line;
    }
    return "";
}

// ---------------------------------------------------------------- pictures and recordings

// A word for a few seconds over the status line, and on the terminal.
std::string notice;
double noticeUntil;

void Notice(const std::string& text)
{
    notice = text;
    noticeUntil = Now() + 3;
    fprintf(stderr, "live: %s: %s\n", settings.name.c_str(), text.c_str());
}

// Where the runner was started: PROGRAM-YYYYMMDD-HHMMSS.EXTENSION.
std::string OutputName(const char* extension)
{
    char stamp[32];
    const time_t now = time(nullptr);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&now));
    return settings.name + "-" + stamp + "." + extension;
}

// A frame an effect's process drew, as the screen would show it.
platform::Picture PictureOf(const Shared& memory)
{
    platform::Picture p;
    p.width = FX_WIDTH;
    p.height = FX_HEIGHT;
    p.pixels.resize((size_t)FX_WIDTH * FX_HEIGHT);
    if (FX_DEPTH == 8)
        for (size_t i = 0; i < p.pixels.size(); i++)
            p.pixels[i] = memory.palette[memory.frame[i]];
    else
        memcpy(p.pixels.data(), memory.frame, kFrameBytes);
    return p;
}

// The picture as it is on the screen, with the capture tool's writer and file rules.
void Screenshot(const core::SurfaceView& front)
{
    screenshotAsked = false;
    const std::string path = OutputName("png");
    StagedFiles files;
    std::string why;
    const int fd = files.Create(path, &why);
    if (fd >= 0 && (why = WritePng(fd, platform::Capture(front))).empty())
        why = files.Commit();
    Notice(why.empty() ? "wrote " + path : why);
}

// A recording is the effect from the time it was asked for, at 60 frames a second, drawn by
// a process of the effect's own and written by a thread of its own: the session goes on.
struct {
    std::thread worker;
    std::atomic<bool> finished{false}, cancelled{false};
    std::string path, outcome;
    bool active = false;
} recording;

std::string WriteRecording(Child* c, double from, bool video)
{
    const int64_t frames = std::max<int64_t>(1, std::llround(settings.recordSeconds * 60));
    StagedFiles files;
    std::string why;
    const int fd = files.Create(recording.path, &why);
    if (fd < 0)
        return why;
    GifWriter gif;
    GifTiming timing(60, frames);
    VideoWriter mp4;
    why = video ? mp4.Begin(fd, VideoWriter::Mp4, FX_WIDTH, FX_HEIGHT, 4, 60) : gif.Begin(fd, FX_WIDTH, FX_HEIGHT, 1);
    for (int64_t k = 0; k < frames && why.empty(); k++) {
        int32_t answer;
        if (recording.cancelled)
            return "the recording was cut short";
        if (!Ask(c, kRender, (float)(from + (double)k / 60), &answer, &why))
            return "the effect " + why;
        const platform::Picture picture = PictureOf(*c->memory);
        if (video)
            why = mp4.Add(picture);
        else if (const int delay = timing.Delay(k))
            why = gif.Add(picture, delay);
    }
    if (why.empty())
        why = video ? mp4.End() : gif.End();
    if (!why.empty())
        return WriteFailure(recording.path, why);
    return files.Commit();
}

void EndRecording(bool cut);

void Record(bool video)
{
    EndRecording(false);
    if (recording.active) {
        Notice("a recording is still being written: " + recording.path);
        return;
    }
    Child c;
    std::string why;
    if (current.pid < 0 || !Start(&c, &why)) {
        Notice("nothing to record" + (why.empty() ? "" : ": the effect " + why));
        return;
    }
    recording.path = OutputName(video ? "mp4" : "gif");
    recording.active = true;
    recording.finished = recording.cancelled = false;
    Notice("recording " + recording.path);
    recording.worker = std::thread([c, video, from = effectTime.now]() mutable {
        recording.outcome = WriteRecording(&c, from, video);
        Stop(&c);
        recording.finished = true;
    });
}

// Said once the thread is done; cut short when the runner ends.
void EndRecording(bool cut)
{
    if (!recording.active || (!cut && !recording.finished))
        return;
    recording.cancelled = cut;
    recording.worker.join();
    recording.active = false;
    Notice(recording.outcome.empty() ? "wrote " + recording.path : recording.outcome);
}

// ---------------------------------------------------------------- drawing over the picture

void DrawLine(const core::SurfaceView& front, int y, const std::string& text)
{
    font::Draw(front, 0, y, text.c_str(), (int)text.size(), 0xFFFFFF, true, 0x000000);
}

// White on black over the picture: the keys in the middle (F1); at the bottom the
// message, wrapped to the screen's width, and under it the time's status once a key
// has changed it.
void DrawMessage(const core::SurfaceView& front)
{
    if (justSwapped) {
        justSwapped = false;
        fprintf(stderr, "live: %s: new code on screen %.0f ms after the save\n", settings.name.c_str(),
                (Now() - changedAt) * 1000);
    }
    if (screenshotAsked)
        Screenshot(front);
    if (effectTime.help) {
        int y = font::kCellHeight * 4;
        for (const char* line = kKeys; *line; y += font::kCellHeight) {
            const char* end = strchr(line, '\n');
            DrawLine(front, y, std::string(line, end));
            line = end + 1;
        }
    }
    int bottom = front.height;
    if (effectTime.used || Now() < noticeUntil) {
        bottom -= font::kCellHeight;
        DrawLine(front, bottom, Now() < noticeUntil ? notice : Status());
    }
    if (message.empty())
        return;
    const int perLine = front.width / font::kCellWidth;
    const int lines = std::min(4, (int)(message.size() + perLine - 1) / perLine);
    for (int i = 0; i < lines; i++)
        DrawLine(front, bottom - (lines - i) * font::kCellHeight, message.substr((size_t)(i * perLine), (size_t)perLine));
}

// ---------------------------------------------------------------- watching and building

int watcher = -1;
double dirtySince = -1;  // a save not yet built
const double kGrace = 0.02;  // seconds without a write that end a save
pid_t builder = -1;
int builderOutput = -1;
std::string output;
bool logShown;

bool IsSource(const char* name)
{
    static const char* const kEndings[] = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp"};
    const size_t n = strlen(name);
    for (const char* e : kEndings)
        if (n > strlen(e) && strcmp(name + n - strlen(e), e) == 0)
            return true;
    return false;
}

void Watch()
{
    watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const std::string& dir : settings.watch)
        if (watcher < 0 || inotify_add_watch(watcher, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
            fprintf(stderr, "live: cannot watch %s: %s\n", dir.c_str(), strerror(errno));
}

// Saves since the last look: a read that finds nothing costs one system call.
void TakeSaves()
{
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while ((n = read(watcher, events, sizeof events)) > 0)
        for (char* p = events; p < events + n;) {
            const inotify_event* e = (const inotify_event*)p;
            if (e->len && IsSource(e->name)) {
                dirtySince = Now();
                changedAt = dirtySince;
            }
            p += sizeof(inotify_event) + e->len;
        }
}

void StartBuild()
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : settings.build)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&builder, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        builder = -1;
        Say("cannot run " + settings.build[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    builderOutput = pipeEnds[0];
    fcntl(builderOutput, F_SETFL, O_NONBLOCK);
    output.clear();
    dirtySince = -1;
}

void TakeOutput()
{
    char chunk[4096];
    ssize_t n;
    while ((n = read(builderOutput, chunk, sizeof chunk)) > 0)
        output.append(chunk, (size_t)n);
}

// The whole output of the last build goes to a log beside the module; the terminal
// gets its first error or warning, and the log's path once.
void KeepOutput()
{
    const std::string log = settings.module + ".log";
    if (FILE* f = fopen(log.c_str(), "w")) {
        fwrite(output.data(), 1, output.size(), f);
        fclose(f);
    }
    if (!logShown) {
        fprintf(stderr, "live: %s: the whole output of each build is in %s\n", settings.name.c_str(), log.c_str());
        logShown = true;
    }
}

// True when the module was built; otherwise the compiler's first error is said.
bool FinishBuild(int status)
{
    TakeOutput();
    close(builderOutput);
    builder = -1;
    KeepOutput();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string error = First(output, "error");
        Say(error.empty() ? "the build failed" : error);
        return false;
    }
    const std::string warning = First(output, "warning");
    if (!warning.empty())
        fprintf(stderr, "live: %s: %s\n", settings.name.c_str(), warning.c_str());
    return true;
}

// A good build starts the new effect in a process of its own; the old one goes once the
// new one has started, and stays when it has not.
void Swap()
{
    Child next;
    std::string why;
    if (!Start(&next, &why)) {
        Say("the new code: " + why + (current.pid >= 0 ? "; the effect before it goes on" : ""));
        return;
    }
    Stop(&current);
    current = next;
    if (effectTime.restartOnSave)
        Seek(0);
    message.clear();
    justSwapped = true;
}

// Waits until fd has something to read (or is closed) or the seconds are over; true when
// it has.
bool Readable(int fd, double seconds)
{
    pollfd ready = {fd, POLLIN, 0};
    return seconds > 0 && poll(&ready, 1, (int)ceil(seconds * 1000)) > 0;
}

// While the compiler runs, frames come at most 20 a second: drawing them (in software, on
// a machine without a GPU) would otherwise take much of the processor the compiler needs.
// The build's output or its end wakes the runner at once.
void GiveWayToBuild()
{
    static double lastFrame;
    Readable(builderOutput, lastFrame + 1.0 / 20 - Now());
    lastFrame = Now();
}

// Between two frames: looks for saves, drives the build, and swaps in what it made.
void Poll()
{
    EndRecording(false);
    if (watcher >= 0)
        TakeSaves();
    if (builder > 0) {
        GiveWayToBuild();
        TakeOutput();
        int status;
        if (waitpid(builder, &status, WNOHANG) == builder && FinishBuild(status))
            Swap();
    }
    // A moment's grace gathers the several writes of one save; the frame waits out the
    // rest of it rather than the build waiting for the next frame.
    if (builder < 0 && dirtySince >= 0) {
        if (Readable(watcher, dirtySince + kGrace - Now()))
            TakeSaves();
        if (Now() - dirtySince >= kGrace)
            StartBuild();
    } else if (builder < 0) {
        ForkSpare();
    }
}

// A module older than a source it is built from was left by an earlier session: it is
// built again before it runs.
bool Stale()
{
    struct stat module;
    if (stat(settings.module.c_str(), &module) != 0)
        return true;
    std::error_code error;
    for (const std::string& dir : settings.watch)
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            struct stat source;
            if (IsSource(entry.path().filename().c_str()) && stat(entry.path().c_str(), &source) == 0 &&
                source.st_mtim.tv_sec > module.st_mtim.tv_sec)
                return true;
        }
    return false;
}

}  // namespace

const char* live::Keys()
{
    return kKeys;
}

void live::Configure(const Settings& s)
{
    settings = s;
    signal(SIGPIPE, SIG_IGN);  // an effect's process that is gone is noticed by its answer
    platform::ListenToKeys(TakeKey);
    platform::SetOverlay(DrawMessage);
    platform::KeepActive(true);
}

// The runner stays up whatever the effect does: the picture is black with the reason over
// it until a save builds an effect that starts.
int32_t FFX_Init(void* buffer)
{
    memset(buffer, 0, kFrameBytes);
    Watch();
    if (Stale()) {
        fprintf(stderr, "live: %s: the module is older than its sources; building it\n", settings.name.c_str());
        StartBuild();
        int status = 0;
        waitpid(builder, &status, 0);
        if (!FinishBuild(status))
            return 1;
    }
    std::string why;
    if (!Start(&current, &why))
        Say(why);
    return 1;
}

void FFX_Render(void* buffer, float seconds)
{
    Poll();
    if (current.pid < 0) {
        Advance(seconds);
        return;  // the last good picture stays
    }
    int32_t answer;
    std::string why;
    if (!Ask(&current, kRender, (float)Advance(seconds), &answer, &why)) {
        Say("the effect " + why + "; the last good picture stays until a save starts a new one");
        return;
    }
    memcpy(buffer, current.memory->frame, kFrameBytes);
    if (FX_DEPTH == 8)
        memcpy(PAL_entries, current.memory->palette, sizeof PAL_entries);
}

void FFX_Close(void)
{
    EndRecording(true);
    Stop(&current);
    Kill(&spare);
}
