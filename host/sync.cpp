// What an effect reads of the music at the frame time (fxsync.h): the decoded samples that
// end at that time, what has been heard, so that a picture follows a beat and never leads
// it; by a decoder of its own (the device's runs ahead of the picture), once per frame time.
#include <math.h>
#include <string.h>

#include "fx.h"
#include "fxsync.h"
#include "vorbis.h"

// The spectrum's window, the samples up to the frame time; the level measures its last
// part, short enough that a beat reaches its full level within a frame at 60 Hz.
static const int32_t SYNC_WINDOW = 1024;
static const int32_t SYNC_LEVEL_WINDOW = 512;

static stb_vorbis* SYNC_stream;
static int32_t SYNC_state;  // 0 unopened, 1 open, -1 the music cannot be decoded
static float SYNC_samples[SYNC_WINDOW];  // the window, mono, -1 to 1
static float SYNC_re[SYNC_WINDOW], SYNC_im[SYNC_WINDOW];
static float SYNC_measuredAt = -1.0f;
static int64_t SYNC_at = -1;  // the frame the decoder gives next; -1 when unknown (seek first)
static float SYNC_level;

// Decibels from -60 to 0 as 0 to 1.
static float SYNC_Scale(double amplitude)
{
    if (amplitude <= 1e-3)
        return 0.0f;
    const double scaled = (20.0 * log10(amplitude) + 60.0) / 60.0;
    return scaled > 1.0 ? 1.0f : (float)scaled;
}

// The window starting at frame `first` (negative before the music): silence where there is no music.
static void SYNC_Read(int64_t first)
{
    memset(SYNC_samples, 0, sizeof SYNC_samples);
    const int64_t skip = first < 0 ? -first : 0;
    if (skip >= SYNC_WINDOW)
        return;
    // Reading on is cheaper than seeking when the frame is a little later than the last one.
    // The decoder's own offset is that of the block it decoded last, not of the next sample
    // it gives, so the reader keeps its place itself.
    const int64_t from = first + skip;
    if (SYNC_at < 0 || from < SYNC_at || from - SYNC_at > 4 * SYNC_WINDOW) {
        SYNC_at = -1;
        if (!stb_vorbis_seek(SYNC_stream, (unsigned int)from))
            return;
        SYNC_at = from;
    }
    int16_t frames[SYNC_WINDOW * 2];
    while (SYNC_at < from) {
        const int32_t chunk = (int32_t)(from - SYNC_at < SYNC_WINDOW ? from - SYNC_at : SYNC_WINDOW);
        const int32_t got = VORBIS_Read(SYNC_stream, frames, chunk);
        SYNC_at += got;
        if (got < chunk) {
            SYNC_at = -1;
            return;
        }
    }
    const int32_t have = VORBIS_Read(SYNC_stream, frames, SYNC_WINDOW - (int32_t)skip);
    SYNC_at = have == SYNC_WINDOW - (int32_t)skip ? SYNC_at + have : -1;
    for (int32_t i = 0; i < have; i++)
        SYNC_samples[skip + i] = (frames[2 * i] + frames[2 * i + 1]) / 65536.0f;
}

// Measures the music at the frame time, once per time.
static int32_t SYNC_Measure(void)
{
    if (SYNC_state == 0) {
        int error = 0;
        SYNC_stream = VORBIS_OpenMusic(&error);
        SYNC_state = SYNC_stream ? 1 : -1;
    }
    if (SYNC_state < 0)
        return 0;
    if (FX_frameTime == SYNC_measuredAt)
        return 1;
    SYNC_measuredAt = FX_frameTime;
    const double rate = stb_vorbis_get_info(SYNC_stream).sample_rate;
    // The sample at the frame time is the last one in.
    const double end = floor((double)FX_frameTime * rate + 0.5) + 1.0;
    SYNC_Read(end < 4e15 ? (int64_t)end - SYNC_WINDOW : INT64_MAX / 2);

    double power = 0.0;
    for (int32_t i = SYNC_WINDOW - SYNC_LEVEL_WINDOW; i < SYNC_WINDOW; i++)
        power += (double)SYNC_samples[i] * SYNC_samples[i];
    SYNC_level = SYNC_Scale(sqrt(2.0 * power / SYNC_LEVEL_WINDOW));
    for (int32_t i = 0; i < SYNC_WINDOW; i++) {
        // A Hann window: a full-scale sine's peak comes out at a quarter of the length.
        const double hann = 0.5 - 0.5 * cos(2.0 * FFT_PI * i / SYNC_WINDOW);
        SYNC_re[i] = (float)(SYNC_samples[i] * hann);
        SYNC_im[i] = 0.0f;
    }
    FFT_Transform(SYNC_re, SYNC_im, SYNC_WINDOW);
    return 1;
}

float SYNC_Level(void)
{
    return SYNC_Measure() ? SYNC_level : 0.0f;
}

// A bin's amplitude: a full-scale sine at its frequency reads 1.
static double SYNC_Bin(int32_t k)
{
    return hypot(SYNC_re[k], SYNC_im[k]) * 4.0 / SYNC_WINDOW;
}

void SYNC_Spectrum(float* bands, int32_t count)
{
    if (!bands || count <= 0)
        return;
    if (!SYNC_Measure()) {
        memset(bands, 0, sizeof *bands * (size_t)count);
        return;
    }
    const double rate = stb_vorbis_get_info(SYNC_stream).sample_rate;
    const double low = 30.0, high = rate / 2 < 16000.0 ? rate / 2 : 16000.0;
    const double hzPerBin = rate / SYNC_WINDOW;
    for (int32_t b = 0; b < count; b++) {
        const double from = low * pow(high / low, (double)b / count) / hzPerBin;
        const double to = low * pow(high / low, (double)(b + 1) / count) / hzPerBin;
        // A band narrower than a bin reads the bin its middle falls in.
        int32_t first = (int32_t)ceil(from), last = (int32_t)ceil(to) - 1;
        if (last < first)
            first = last = (int32_t)floor((from + to) / 2 + 0.5);
        double peak = 0.0;
        for (int32_t k = first; k <= last && k < SYNC_WINDOW / 2; k++)
            peak = SYNC_Bin(k) > peak ? SYNC_Bin(k) : peak;
        bands[b] = SYNC_Scale(peak);
    }
}
