// fxplayed PLAYED.raw TIMES: what a program with music played (the SDL disk audio driver's
// file, 16-bit stereo) against the music as decoded, and each frame's time (TIMES: "seconds
// bytes-played" a line, from tests/effects/listen.cpp) against the position heard then.
// The position heard is what the driver has written out, less what a device that waits,
// paused, for the program's loop to start sent out first: whole buffers of silence.
// Prints the figures; exit 1 when the sound differs, or when the frames' times are not
// within one buffer of the position (the median; nine in ten within two, for a busy machine).
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vorbis.h"

namespace {

const size_t kBufferFrames = 1024;  // the SDL back-end's device buffer

std::vector<int16_t> Decoded(int32_t* rate)
{
    int error = 0;
    stb_vorbis* stream = VORBIS_OpenMusic(&error);
    std::vector<int16_t> all;
    if (!stream)
        return all;
    *rate = (int32_t)stb_vorbis_get_info(stream).sample_rate;
    int16_t buffer[4096 * 2];
    for (int got; (got = stb_vorbis_get_samples_short_interleaved(stream, 2, buffer, 4096 * 2)) > 0;)
        all.insert(all.end(), buffer, buffer + got * 2);
    stb_vorbis_close(stream);
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: fxplayed PLAYED.raw TIMES\n");
        return 2;
    }
    int32_t rate = 0;
    const std::vector<int16_t> music = Decoded(&rate);
    std::vector<int16_t> played;
    if (FILE* f = fopen(argv[1], "rb")) {
        int16_t buffer[4096];
        for (size_t got; (got = fread(buffer, 2, 4096, f)) > 0;)
            played.insert(played.end(), buffer, buffer + got);
        fclose(f);
    }
    size_t lead = 0;  // samples of silence before the loop started, whole buffers
    while (lead + 2 * kBufferFrames <= played.size() &&
           std::all_of(played.begin() + (ptrdiff_t)lead, played.begin() + (ptrdiff_t)(lead + 2 * kBufferFrames),
                       [](int16_t v) { return v == 0; }))
        lead += 2 * kBufferFrames;
    const size_t compared = std::min(played.size() - lead, music.size());
    const auto start = played.begin() + (ptrdiff_t)lead;
    const auto differs = std::mismatch(start, start + (ptrdiff_t)compared, music.begin());
    const bool soundOk = compared > 0 && differs.first == start + (ptrdiff_t)compared;
    printf("played %.3f s of sound after %.1f ms of silence; %s\n", (double)compared / 2 / rate,
           (double)lead / 2 / rate * 1000,
           soundOk ? "every sample equals the decoded music from its start" : "it differs from the decoded music");
    if (!soundOk && compared > 0)
        printf("first difference at frame %td of the music\n", (differs.first - start) / 2);

    std::vector<double> offsets;
    if (FILE* f = fopen(argv[2], "r")) {
        double seconds;
        long long bytes;
        while (fscanf(f, "%lf %lld", &seconds, &bytes) == 2)
            if (bytes / 2 > (long long)lead)  // once the music has started
                offsets.push_back(seconds - ((double)bytes / 4 - (double)lead / 2) / rate);
        fclose(f);
    }
    if (offsets.empty()) {
        printf("no frame times\n");
        return 1;
    }
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = std::fabs(sorted.front()) > std::fabs(sorted.back()) ? sorted.front() : sorted.back();
    const double buffer = (double)kBufferFrames / rate;
    printf("frame time less the position heard, over %zu frames: median %+.1f ms, worst %+.1f ms "
           "(one buffer: %.1f ms)\n", offsets.size(), median * 1000, worst * 1000, buffer * 1000);
    const double ninetieth = std::max(std::fabs(sorted[sorted.size() / 20]), std::fabs(sorted[sorted.size() * 19 / 20]));
    return soundOk && std::fabs(median) <= buffer && ninetieth <= 2 * buffer ? 0 : 1;
}
