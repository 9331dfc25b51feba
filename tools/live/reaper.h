// The effects' processes as processes: each effect leads a group of its own, ended whole;
// what an effect starts and leaves behind comes back to the runner (its subreaper) and is
// ended too; and from a signal handler every group can be ended at once.
#ifndef TOOLS_LIVE_REAPER_H
#define TOOLS_LIVE_REAPER_H

#include <sys/types.h>

namespace live {

// A group an effect leads, to end from a signal handler; on: it runs, off: it is gone.
void REAPER_Track(pid_t group, bool on);
// SIGKILL to the leader and its group, then the leader waited for (two seconds at most)
// and what of its group is ours reaped; the leader's status, or -1 if it is still there.
int REAPER_EndGroup(pid_t leader);
// The runner's children that are none of the known (null-ended) ended and reaped: what
// effects started and left behind.
void REAPER_EndStrays(const pid_t* known);
// Every tracked group ended at once (async-signal-safe, for the runner's signal handlers).
void REAPER_KillAllNow();

}  // namespace live

#endif
