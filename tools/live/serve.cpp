// fxlive-effect-WxHxD: the effect's process, a fresh program image that the live runner
// starts for each effect (never a fork of the runner: it inherits no mapping, no display
// connection, no exit handler of the runner's). It loads the module and answers the
// runner's requests, drawing into the memory both share.
//
// usage: fxlive-effect-WxHxD MODULE MEMORY-MB RUNNER-PID, with descriptor 3 the shared
// memory, 4 the requests and 5 the answers; nothing else is open.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "crash.h"
#include "effect.h"
#include "now.h"

namespace {

live::Shared* shared;
size_t capBytes;  // 0: none

// A frame that ends in a crash is not a hang: the runner waits for the report.
void Crashing(int)
{
    shared->crashing = 1;
}

// The crash said for the runner ("crashed: SIGSEGV in FFX_Render, a.cpp:9"), and a crash
// near the memory cap marked as the cap's doing. Only async-signal-safe calls here.
void Crashed(int signal, bool pastFrame, const char* line)
{
    (void)signal;
    const size_t prefix = pastFrame ? 0 : strlen("crashed: ");
    memcpy(shared->crash, "crashed: ", prefix);
    strncpy(shared->crash + prefix, line, sizeof shared->crash - prefix - 1);
    char text[128];
    const int fd = open("/proc/self/statm", O_RDONLY);
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0)
        close(fd);
    if (n > 0 && capBytes) {
        text[n] = 0;
        size_t pages = 0;
        for (const char* p = text; *p >= '0' && *p <= '9'; p++)
            pages = pages * 10 + (size_t)(*p - '0');
        if (pages * (size_t)sysconf(_SC_PAGESIZE) >= capBytes / 10 * 9)
            shared->overMemory = 1;
    }
}

// The cap on the process's address space. AddressSanitizer and ThreadSanitizer reserve
// terabytes of it for their shadows, so a sanitized build goes without.
void CapMemory(size_t megabytes)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    capBytes = megabytes << 20;
    const rlimit cap{capBytes, capBytes};
    setrlimit(RLIMIT_AS, &cap);
#else
    (void)megabytes;
#endif
}

// The shared memory, with an inaccessible page right after it (the frame's end).
live::Shared* MapShared()
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t mapped = (live::kSharedBytes + page - 1) / page * page;
    void* region = mmap(nullptr, mapped + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED ||
        mmap(region, live::kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, 3, 0) == MAP_FAILED)
        return nullptr;
    CRASH_Guard((uint8_t*)region + mapped, page);
    return (live::Shared*)region;
}

}  // namespace

int main(int argc, char** argv)
{
    // The runner's end is this process's end, even between two requests.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 4 || getppid() != (pid_t)atol(argv[3]))
        return 1;
    shared = MapShared();
    if (!shared)
        return 1;
    CRASH_Catch(Crashed, Crashing);
    CapMemory((size_t)atol(argv[2]));
    live::Request r;
    if (read(4, &r, sizeof r) != (ssize_t)sizeof r)
        return 0;
    const std::string path = argv[1];
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    shared->loadedAt = live::Now();  // the runner's clock
    auto init = module ? (int32_t(*)(void*))dlsym(module, "FXLIVE_Init") : nullptr;
    auto render = module ? (int32_t(*)(void*, float))dlsym(module, "FXLIVE_Render") : nullptr;
    auto close = module ? (void (*)(void))dlsym(module, "FXLIVE_Close") : nullptr;
    auto tracks = module ? (void (*)(const char*, int32_t))dlsym(module, "FXLIVE_Tracks") : nullptr;
    auto unknown = module ? (int32_t(*)(char*, size_t))dlsym(module, "FXLIVE_Unknown") : nullptr;
    int32_t unknownSaid = 0;  // the names told in shared->unknown
    uint32_t tracksVersion = 0;  // the runner's tracks this process has handed on
    const int32_t* config = module ? (const int32_t*)dlsym(module, "FXLIVE_Config") : nullptr;
    const bool fits = config && config[0] == FX_WIDTH && config[1] == FX_HEIGHT && config[2] == FX_DEPTH;
    const bool loaded = init && render && close && fits;
    if (!module)
        snprintf(shared->why, sizeof shared->why, "%s", dlerror());
    else if (!(init && render && close && config))
        snprintf(shared->why, sizeof shared->why, "the module lacks the effect's calls");
    else if (!fits)
        // A module of another size or depth would draw garbage into this frame: refused.
        snprintf(shared->why, sizeof shared->why,
                 "it was built for %d x %d x %d, and this runner shows %d x %d x %d: start fxhost live again "
                 "for the new size or depth",
                 (int)config[0], (int)config[1], (int)config[2], (int)FX_WIDTH, (int)FX_HEIGHT, (int)FX_DEPTH);
    do {
        int32_t result = 1;
        if (!loaded) {
            result = live::kNotLoaded;
        } else if (r.op == live::kLoad) {
            result = 1;  // loaded above, at the first request
        } else if (r.op == live::kInit) {
            if (FX_DEPTH == 8)
                PAL_Init(NULL);  // an effect starts on the palette the host gives it at start-up
            result = init(live::FrameOf(shared));
            shared->initialisedAt = live::Now();
        } else if (r.op == live::kRender) {
            // The runner gives a change only to the version taken, else the text whole.
            if (tracks && shared->tracksVersion != tracksVersion &&
                (shared->tracksBase == 0 || shared->tracksBase == tracksVersion)) {
                tracks(shared->tracks, shared->tracksBase == 0);
                shared->tracksTaken = tracksVersion = shared->tracksVersion;
            }
            result = render(live::FrameOf(shared), r.seconds);
            if (unknown && unknown(nullptr, 0) != unknownSaid)
                unknownSaid = unknown(shared->unknown, sizeof shared->unknown);
        } else {
            close();
        }
        memcpy(shared->palette, PAL_entries, sizeof shared->palette);
        if (write(5, &result, sizeof result) != (ssize_t)sizeof result || r.op == live::kClose)
            break;
    } while (read(4, &r, sizeof r) == (ssize_t)sizeof r);
    _exit(0);  // not the effect's exit handlers: it has ended
}
