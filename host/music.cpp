// The program's music (fx_add_program ... MUSIC): the embedded Ogg Vorbis file played through
// the music's engine (feed.cpp), whose position is the frame time.
#include <stdio.h>
#include <string.h>

#include "feed.h"
#include "fx.h"
#include "vorbis.h"

static FEED_Music MUS_music;
static int32_t MUS_playing;  // the engine has the music (else the time is the clock's)
static DWORD MUS_lengthMs;   // where the music ends; 0 when it cannot be decoded

// The position: the last one the device reported, in frames, and the frame time it was
// reported at; the time extrapolates from there.
static uint64_t MUS_played;
static DWORD MUS_anchorMs, MUS_anchorClock, MUS_lastMs;

stb_vorbis* VORBIS_OpenMusic(int* error)
{
    return stb_vorbis_open_memory(FX_music, (int)FX_musicSize, error, NULL);
}

static void MUS_Silent(const char* why)
{
    fprintf(stderr, "%s: the music stays silent, and the frames take their time from the clock\n", why);
}

static DWORD MUS_LengthOf(stb_vorbis* stream)
{
    const uint64_t frames = stb_vorbis_stream_length_in_samples(stream);
    return (DWORD)(frames * 1000u / stb_vorbis_get_info(stream).sample_rate);
}

void MUS_Init(void)
{
    int error = 0;
    stb_vorbis* stream = VORBIS_OpenMusic(&error);
    if (!stream) {
        fprintf(stderr, "the music cannot be decoded (decoder error %d)\n", error);
        MUS_Silent("no music");
        return;
    }
    MUS_lengthMs = MUS_LengthOf(stream);
    const char* why = FEED_Open(&MUS_music, stream);
    if (why)
        MUS_Silent(why);
    MUS_playing = !why;
}

void MUS_Play(void)
{
    if (MUS_playing)
        FEED_Run(&MUS_music, 1);
}

// The time as the music tells it, on by the clock between the device's reports, never back;
// without a device (or once it failed) on from its last position by the clock.
static DWORD MUS_Position(DWORD clock)
{
    uint64_t frames = 0;
    if (MUS_playing) {
        FEED_Refill(&MUS_music);
        if (!FEED_Heard(&MUS_music, &frames) && MUS_music.failed) {
            MUS_playing = 0;
            MUS_Silent("the sound device failed");
        }
    }
    if (frames > MUS_played) {
        MUS_played = frames;
        // Rounded to the millisecond nearest the position (the clock's own unit).
        MUS_anchorMs = (DWORD)((MUS_played * 1000u + MUS_music.rate / 2) / MUS_music.rate);
        MUS_anchorClock = clock;
    }
    const DWORD ms = MUS_anchorMs + (clock - MUS_anchorClock);
    if ((int32_t)(ms - MUS_lastMs) > 0)
        MUS_lastMs = ms;
    return MUS_lastMs;
}

// The music and its time from 0 again.
static void MUS_Restart(DWORD clock)
{
    if (MUS_playing)
        FEED_Seek(&MUS_music, 0);
    MUS_played = 0;
    MUS_anchorMs = MUS_lastMs = 0;
    MUS_anchorClock = clock;
}

DWORD MUS_Elapsed(DWORD clock)
{
    const DWORD ms = MUS_Position(clock);
    if (!MUS_lengthMs || ms < MUS_lengthMs)
        return ms;
    if (!FX_musicLoops) {
        FX_End();
        return ms;
    }
    MUS_Restart(clock);
    return 0;
}

// A decoder of its own for the tools, which read the music in order, span after span.
static VORBIS_Cursor MUS_reader;
static int32_t MUS_readerState;  // 0 unopened, 1 open, -1 the music cannot be decoded

int32_t MUS_Rate(void)
{
    if (MUS_readerState == 0) {
        int error = 0;
        MUS_reader.stream = VORBIS_OpenMusic(&error);
        MUS_readerState = MUS_reader.stream ? 1 : -1;
    }
    return MUS_readerState > 0 ? (int32_t)stb_vorbis_get_info(MUS_reader.stream).sample_rate : 0;
}

DWORD MUS_EndMs(void)
{
    return FX_musicLoops || !MUS_Rate() ? 0 : MUS_LengthOf(MUS_reader.stream);
}

void MUS_Decode(uint64_t first, int16_t* frames, int32_t count)
{
    MUS_Rate();
    VORBIS_ReadAt(&MUS_reader, first, frames, count);
}
