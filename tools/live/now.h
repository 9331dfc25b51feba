// The runner's one clock for its own bounds and timings: monotonic seconds.
#ifndef TOOLS_LIVE_NOW_H
#define TOOLS_LIVE_NOW_H

#include <time.h>

namespace live {

inline double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

}  // namespace live

#endif
