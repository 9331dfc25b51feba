// The runner's one clock for its own bounds and timings: monotonic seconds; and a file's
// stamp, to tell a saved file from the one last read.
#ifndef TOOLS_LIVE_NOW_H
#define TOOLS_LIVE_NOW_H

#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

namespace live {

inline double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// A file's modification time, inode and size: the time alone can miss a save (it moves in
// the kernel's ticks, not in nanoseconds). -1 when it cannot be looked at.
inline int64_t FileStamp(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return ((int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec) ^ ((int64_t)st.st_ino << 20) ^
           (int64_t)st.st_size;
}

}  // namespace live

#endif
