// The effect's process started: its memory, its pipes and the program, with nothing of the
// runner's inherited.
#include "effect.h"
#include "reaper.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

extern char** environ;

namespace {

using live::Effect;
using live::Shared;

// A descriptor moved above the three the effect's process is given (3, 4, 5), so that
// placing them cannot overwrite one another.
int High(int fd)
{
    // The copy also closes on exec, so of the copies made here only those placed on 3, 4 and 5
    // reach the program. The number passed in is closed, so the caller must go on with the
    // returned one.
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

// The error is passed in rather than read from errno, since posix_spawn returns its error number.
std::string Failed(const char* what, int error)
{
    return std::string(what) + ": " + strerror(error);
}

// fxlive-effect-WxHxD with the memory on 3, the requests on 4, the answers on 5 and
// nothing else open; a group of its own, every signal as by default and none blocked.
int Launch(const live::EffectSettings& s, int memory, int requests, int answers, pid_t* pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, memory, 3);
    posix_spawn_file_actions_adddup2(&actions, requests, 4);
    posix_spawn_file_actions_adddup2(&actions, answers, 5);
    // The actions run in the order they are added: closing from 6 up must follow the three
    // placements, whose sources lie at 10 or above.
    posix_spawn_file_actions_addclosefrom_np(&actions, 6);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    // How these two are handled cannot be changed, so they are left out of the signals to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    // Ignored signals and the blocked mask both outlive an exec, so each is reset explicitly.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    // Named, because argv keeps pointers into these strings until posix_spawn returns.
    const std::string megabytes = std::to_string(s.memoryMB), runner = std::to_string(getpid());
    const char* argv[] = {s.program.c_str(), s.module.c_str(), megabytes.c_str(), runner.c_str(), nullptr};
    const int error = posix_spawn(pid, s.program.c_str(), &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

// On success *e holds the runner's pipe ends and the mapping. On failure *why is set and what was
// opened here is released again.
bool live::EFFECT_Spawn(Effect* e, const EffectSettings& settings, std::string* why)
{
    int memory = memfd_create("fxlive-frame", MFD_CLOEXEC);
    // A new memfd is empty: without a size, touching the mapping would raise SIGBUS.
    if (memory < 0 || ftruncate(memory, (off_t)kSharedBytes) != 0) {
        *why = Failed("no memory to share with it", errno);
        if (memory >= 0)
            close(memory);
        return false;
    }
    void* shared = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    int requests[2] = {-1, -1}, answers[2] = {-1, -1};
    // The first failure ends the chain, and descriptors still at -1 tell the cleanup what was
    // never opened.
    if (shared == MAP_FAILED || pipe2(requests, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
        *why = Failed("cannot start it", errno);
        for (int fd : {memory, requests[0], requests[1], answers[0], answers[1]})
            if (fd >= 0)
                close(fd);
        if (shared != MAP_FAILED)
            munmap(shared, kSharedBytes);
        return false;
    }
    memory = High(memory);
    requests[0] = High(requests[0]);
    answers[1] = High(answers[1]);
    pid_t pid = -1;
    const int error = Launch(settings, memory, requests[0], answers[1], &pid);
    // The runner gives up the child's ends: while it held the answers' write end, it would never
    // read an end of file after the child's death.
    close(memory);
    close(requests[0]);
    close(answers[1]);
    *e = Effect{pid, requests[1], answers[0], (Shared*)shared, settings};
    if (error != 0) {
        *why = Failed(("cannot start " + settings.program).c_str(), error);
        close(e->requests);
        close(e->answers);
        munmap(e->memory, live::kSharedBytes);
        *e = Effect{};
        return false;
    }
    live::REAPER_Track(pid, true);
    return true;
}
