#include "live.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

#include "font.h"
#include "fx.h"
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

// ---------------------------------------------------------------- the effect module

struct Module {
    void* handle = nullptr;
    int32_t (*init)(void*) = nullptr;
    void (*render)(void*, float) = nullptr;
    void (*close)(void) = nullptr;
};

void Unload(Module* m)
{
    if (m->handle)
        dlclose(m->handle);
    *m = Module{};
}

// Each load is of a copy of its own (dlopen would hand back the module it already has
// for the same name); the copy's name goes as soon as it is loaded, so none is left.
bool Load(Module* m, std::string* why)
{
    char copy[] = "/tmp/fxlive-XXXXXX";
    const int fd = mkstemp(copy);
    if (fd < 0) {
        *why = std::string("cannot copy the module: ") + strerror(errno);
        return false;
    }
    close(fd);
    std::error_code error;
    std::filesystem::copy_file(settings.module, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        unlink(copy);
        *why = settings.module + ": " + error.message();
        return false;
    }
    m->handle = dlopen(copy, RTLD_NOW | RTLD_LOCAL);
    unlink(copy);
    if (m->handle) {
        m->init = (int32_t(*)(void*))dlsym(m->handle, "FXLIVE_Init");
        m->render = (void (*)(void*, float))dlsym(m->handle, "FXLIVE_Render");
        m->close = (void (*)(void))dlsym(m->handle, "FXLIVE_Close");
    }
    if (!m->init || !m->render || !m->close) {
        *why = m->handle ? "the module lacks the effect's calls" : dlerror();
        Unload(m);
        return false;
    }
    return true;
}

Module current, next;
void* frameBuffer;

// ---------------------------------------------------------------- messages over the picture

std::string message;    // shown over the picture until the next good save
double changedAt = -1;  // when the save that the pending or new module answers was seen
bool justSwapped;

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

// The compiler's first error line, without its folders.
std::string FirstError(const std::string& output)
{
    size_t start = 0;
    std::string fallback;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = Plain(output.substr(start, end - start));
        start = end + 1;
        if (line.find("error") == std::string::npos)
            continue;
        const size_t colon = line.find(':');
        const size_t slash = line.rfind('/', colon);
        const std::string shown = slash != std::string::npos && colon != std::string::npos ? line.substr(slash + 1) : line;
        if (line.find("error:") != std::string::npos)
            return shown;
        if (fallback.empty())
            fallback = shown;
    }
    return fallback.empty() ? settings.name + ": the build failed" : fallback;
}

// At the bottom of the picture, white on black, wrapped to the screen's width.
void DrawMessage(const core::SurfaceView& front)
{
    if (justSwapped) {
        justSwapped = false;
        fprintf(stderr, "live: %s: new code on screen %.0f ms after the save\n", settings.name.c_str(),
                (Now() - changedAt) * 1000);
    }
    if (message.empty())
        return;
    const int perLine = front.width / font::kCellWidth;
    const int lines = std::min(4, (int)(message.size() + perLine - 1) / perLine);
    for (int i = 0; i < lines; i++) {
        const std::string part = message.substr((size_t)(i * perLine), (size_t)perLine);
        const int y = front.height - (lines - i) * font::kCellHeight;
        font::Draw(front, 0, y, part.c_str(), (int)part.size(), 0xFFFFFF, true, 0x000000);
    }
}

// ---------------------------------------------------------------- watching and building

int watcher = -1;
double dirtySince = -1;  // a save not yet built
pid_t builder = -1;
int builderOutput = -1;
std::string output;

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
        message = settings.name + ": cannot run " + settings.build[0];
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    builderOutput = pipeEnds[0];
    fcntl(builderOutput, F_SETFL, O_NONBLOCK);
    output.clear();
    dirtySince = -1;
    fprintf(stderr, "live: %s: rebuilding\n", settings.name.c_str());
}

// The whole output goes to the terminal as it comes.
void TakeOutput()
{
    char chunk[4096];
    ssize_t n;
    while ((n = read(builderOutput, chunk, sizeof chunk)) > 0) {
        output.append(chunk, (size_t)n);
        fwrite(chunk, 1, (size_t)n, stderr);
    }
}

void FinishBuild(int status)
{
    TakeOutput();
    close(builderOutput);
    builder = -1;
    std::string why;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        message = FirstError(output);
    else if (!Load(&next, &why))
        message = settings.name + ": " + why;
}

// Between two frames: looks for saves, drives the build, and says when a module is ready.
void Poll()
{
    if (watcher >= 0)
        TakeSaves();
    if (builder > 0) {
        TakeOutput();
        int status;
        if (waitpid(builder, &status, WNOHANG) == builder)
            FinishBuild(status);
    }
    // A moment's grace gathers the several writes of one save.
    if (builder < 0 && dirtySince >= 0 && Now() - dirtySince > 0.05)
        StartBuild();
}

// An effect starts on the palette the host gives it at start-up.
int32_t Start(const Module& m)
{
    if (FX_DEPTH == 8)
        PAL_Init(NULL);
    return m.init(frameBuffer);
}

// The old effect closes, the new one starts on the same frame buffer; if it refuses,
// the old one starts again.
void Swap()
{
    current.close();
    if (Start(next)) {
        Unload(&current);
        current = next;
        next = Module{};
        message.clear();
        justSwapped = true;
        return;
    }
    Unload(&next);
    Start(current);
    message = settings.name + ": FFX_Init of the new code returned 0; the old effect goes on";
}

// ---------------------------------------------------------------- crashes

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    }
    return "a signal";
}

char crashText[256];

// Only write() here: nothing else is safe inside a signal handler.
void Crashed(int signal)
{
    const char* name = SignalName(signal);
    if (write(STDERR_FILENO, crashText, strlen(crashText)) < 0 || write(STDERR_FILENO, name, strlen(name)) < 0 ||
        write(STDERR_FILENO, "\n", 1) < 0)
        _exit(128 + signal);
    raise(signal);  // the handler was reset: the process ends with the signal
}

}  // namespace

void live::Configure(const Settings& s)
{
    settings = s;
    snprintf(crashText, sizeof crashText, "live: the effect %s crashed: ", s.name.c_str());
    struct sigaction action {};
    action.sa_handler = Crashed;
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
    platform::SetOverlay(DrawMessage);
    platform::KeepActive(true);
}

int32_t FFX_Init(void* buffer)
{
    frameBuffer = buffer;
    std::string why;
    if (!Load(&current, &why)) {
        fprintf(stderr, "live: %s: %s\n", settings.name.c_str(), why.c_str());
        return 0;
    }
    Watch();
    return current.init(buffer);
}

void FFX_Render(void* buffer, float seconds)
{
    Poll();
    if (next.handle)
        Swap();
    current.render(buffer, seconds);
}

void FFX_Close(void)
{
    current.close();
}
