// Ogg Vorbis out, by libvorbisenc: samples in, pages written as they are ready. The same
// samples give the same bytes every time (a fixed stream serial, no comments).
#ifndef FX_VORBISOUT_H
#define FX_VORBISOUT_H

#include <stdio.h>

#include <functional>

// Writes `channels` channels at `rate` to `out` at VBR quality 0.6, asking `fill` for them a
// block at a time: fill(first, count, buffer) writes buffer[channel][0..) with frames from
// `first` on (floats, -1 to 1) and returns how many it wrote, fewer than `count` at the end.
// False when the encoder refuses the format or a write fails.
bool VORBISOUT_Write(FILE* out, int channels, long rate, int serial,
                     const std::function<long(long first, long count, float** buffer)>& fill);

#endif
