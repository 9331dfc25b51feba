#include "reaper.h"
#include "now.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

const double kReapLimit = 2;  // seconds a killed process may take to be gone

// The process groups of the effects now running, for a signal handler to end.
volatile pid_t groups[8];

// Waits for a process to end, at most the seconds given: its status, or -1 when it is
// still there.
int Reap(pid_t pid, double seconds)
{
    const double deadline = live::Now() + seconds;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return 0;  // not ours to wait for (any more)
        if (live::Now() > deadline)
            return -1;
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

// The main thread's children that are none of the known, from /proc (orphans come back to
// the process, and the runner starts every process of its own from the main thread), each
// ended with its group; whether there was one.
bool EndUnknownChildren(const pid_t* known)
{
    char path[64], list[4096];
    snprintf(path, sizeof path, "/proc/self/task/%d/children", (int)getpid());
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = read(fd, list, sizeof list - 1);
    close(fd);
    if (n <= 0)
        return false;
    list[n] = 0;
    bool found = false;
    for (char* p = list; *p;) {
        char* end;
        const pid_t child = (pid_t)strtol(p, &end, 10);
        if (end == p)
            break;
        p = end;
        bool ours = false;
        for (const pid_t* k = known; *k; k++)
            ours |= *k == child;
        if (child > 0 && !ours) {
            live::REAPER_EndGroup(child);
            found = true;
        }
    }
    return found;
}

}  // namespace

void live::REAPER_Track(pid_t group, bool on)
{
    for (volatile pid_t& g : groups)
        if (on ? g == 0 : g == group) {
            g = on ? group : 0;
            return;
        }
}

// SIGKILL is delivered when each process next runs, and the group's other members come
// back to the runner (their subreaper) only once their parents are gone: the group is
// waited for until it is empty, reaping what comes back, within the same bound.
int live::REAPER_EndGroup(pid_t leader)
{
    kill(-leader, SIGKILL);
    kill(leader, SIGKILL);
    const double deadline = live::Now() + kReapLimit;
    const int status = Reap(leader, kReapLimit);
    for (;;) {
        while (waitpid(-leader, nullptr, WNOHANG) > 0) {
        }
        if ((kill(-leader, 0) != 0 && errno == ESRCH) || live::Now() > deadline)
            return status;
        kill(-leader, SIGKILL);
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

// A process ended may leave processes of its own, which come back only as it goes: looked
// for again until none is left, within the bound.
void live::REAPER_EndStrays(const pid_t* known)
{
    const double deadline = live::Now() + kReapLimit;
    while (EndUnknownChildren(known) && live::Now() < deadline) {
    }
}

void live::REAPER_KillAllNow()
{
    for (volatile pid_t& g : groups)
        if (g > 0)
            kill(-g, SIGKILL);
}
