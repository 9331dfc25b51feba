#include "effect.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using live::Effect;
using live::Shared;

enum Op : uint8_t { kInit, kRender, kClose };
struct Request {
    Op op;
    float seconds;
};
// An answer: FFX_Init's result, or kNotLoaded.
const int32_t kNotLoaded = -1;

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// In the effect's process: load the module and answer requests until told to close or
// the runner is gone (its end of the pipe closes; in the middle of a frame the kernel
// ends this process with it). Only _exit: the runner's exit handlers are not its own.
[[noreturn]] void Serve(int requests, int answers, Shared* shared, const char* path)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The effect's crashes end this process with their signal, for the runner to name.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(s, SIG_DFL);
    Request r;
    if (read(requests, &r, sizeof r) != (ssize_t)sizeof r)
        _exit(0);
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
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

void Forget(Effect* e)
{
    close(e->requests);
    close(e->answers);
    if (e->memory)
        munmap(e->memory, sizeof(Shared));
    *e = Effect{};
}

// How a process that stopped answering ended.
std::string Ended(Effect* e)
{
    int status = 0;
    waitpid(e->pid, &status, 0);
    Forget(e);
    if (WIFSIGNALED(status))
        return std::string("crashed: ") + SignalName(WTERMSIG(status));
    return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

// One request and its answer within its limit. False, with the reason, when the process
// is gone or too slow; it is then gone for good.
bool Ask(Effect* e, Op op, float seconds, int32_t* answer, std::string* why)
{
    const Request r{op, seconds};
    if (write(e->requests, &r, sizeof r) != (ssize_t)sizeof r) {
        *why = Ended(e);
        return false;
    }
    const double limit = op == kRender ? e->frameLimit : 10 * e->frameLimit;
    const double deadline = Now() + limit;
    pollfd ready{e->answers, POLLIN, 0};
    for (;;) {
        const int left = (int)((deadline - Now()) * 1000) + 1;
        const int n = left > 0 ? poll(&ready, 1, left) : 0;
        if (n > 0)
            break;
        if (n == 0) {
            live::EFFECT_Kill(e);
            char text[64];
            snprintf(text, sizeof text, "took longer than %g s for %s", limit,
                     op == kRender ? "a frame" : op == kInit ? "FFX_Init" : "FFX_Close");
            *why = text;
            return false;
        }
        if (errno != EINTR) {
            live::EFFECT_Kill(e);
            *why = std::string("cannot wait for it: ") + strerror(errno);
            return false;
        }
    }
    if (read(e->answers, answer, sizeof *answer) != (ssize_t)sizeof *answer) {
        *why = Ended(e);
        return false;
    }
    return true;
}

std::string Failed(const char* what)
{
    return std::string(what) + ": " + strerror(errno);
}

}  // namespace

bool live::EFFECT_Fork(Effect* e, const std::string& module, double frameLimit, std::string* why)
{
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        *why = Failed("no memory to share with it");
        return false;
    }
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0) {
        *why = Failed("cannot start it");
        munmap(memory, sizeof(Shared));
        return false;
    }
    if (pipe2(answers, O_CLOEXEC) != 0) {
        *why = Failed("cannot start it");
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
        Serve(requests[0], answers[1], (Shared*)memory, module.c_str());
    }
    close(requests[0]);
    close(answers[1]);
    *e = Effect{pid, requests[1], answers[0], (Shared*)memory, module, frameLimit};
    if (pid < 0) {
        *why = Failed("cannot start it");
        Forget(e);
        return false;
    }
    return true;
}

bool live::EFFECT_Start(Effect* e, Effect* spare, const std::string& module, double frameLimit, std::string* why)
{
    if (spare && spare->pid >= 0 && spare->module == module) {
        *e = *spare;
        *spare = Effect{};
        e->frameLimit = frameLimit;
    } else if (!EFFECT_Fork(e, module, frameLimit, why)) {
        return false;
    }
    int32_t answer = 0;
    if (!Ask(e, kInit, 0, &answer, why))
        return false;
    if (answer == 1)
        return true;
    *why = answer == kNotLoaded ? "its module does not load: " + std::string(e->memory->why) : "its FFX_Init returned 0";
    EFFECT_Kill(e);
    return false;
}

bool live::EFFECT_Render(Effect* e, float seconds, std::string* why)
{
    int32_t answer;
    return Ask(e, kRender, seconds, &answer, why);
}

void live::EFFECT_Stop(Effect* e)
{
    int32_t answer;
    std::string why;
    if (e->pid >= 0 && Ask(e, kClose, 0, &answer, &why)) {
        waitpid(e->pid, nullptr, 0);
        Forget(e);
    }
}

void live::EFFECT_Kill(Effect* e)
{
    if (e->pid < 0)
        return;
    kill(e->pid, SIGKILL);
    waitpid(e->pid, nullptr, 0);
    Forget(e);
}
