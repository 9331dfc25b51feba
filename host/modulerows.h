// A module's rows as played (fx_add_program ... MUSIC song.xm, rendered at build time): where
// in the music each row starts. The one rule for the row at a time, for SYNC_Row and for
// tracks keyed on the module's rows.
#ifndef FX_MODULEROWS_H
#define FX_MODULEROWS_H

#include <math.h>
#include <stdint.h>

#include <algorithm>

// The music's frame at a time in seconds: the one whose sample is heard at that time.
static inline int64_t MODULE_FrameAt(double seconds, int32_t rate)
{
    return (int64_t)floor(seconds * rate + 0.5);
}

// The rows played by a frame, fractional: 0 at the first row's start, within a row its part
// played, `count` from the song's end on. `starts` holds each row's first frame, rising, and
// then the frame the song ends at (count + 1 frames).
static inline double MODULE_RowAt(const int64_t* starts, int32_t count, int64_t frame)
{
    if (count <= 0 || frame <= starts[0])
        return 0.0;
    if (frame >= starts[count])
        return count;
    const int32_t row = (int32_t)(std::upper_bound(starts, starts + count, frame) - starts) - 1;
    return row + (double)(frame - starts[row]) / (double)(starts[row + 1] - starts[row]);
}

#endif
