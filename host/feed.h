// The music's engine: an Ogg Vorbis stream played through the wave output and refilled from
// the device's side (a wait on the device's event runs as blocks are played), so that the
// sound never waits on the frames. The frame loop refills too: a device that moves only with
// the program's clock (the headless one) signals nothing. Past the music's end it plays
// silence, so that its position goes on. A program's embedded music (music.cpp) and the
// live runner's music file (tools/live/player.cpp) each play through one.
#ifndef FX_FEED_H
#define FX_FEED_H

#include <stdint.h>
#include <windows.h>
#include <mmsystem.h>

struct stb_vorbis;

// Eight blocks of 93 ms at 44.1 kHz: the device's side may be held up for most of a second.
#define FEED_BLOCKS 8
#define FEED_BLOCK_FRAMES 4096

typedef struct FEED_Music {
    CRITICAL_SECTION lock;  // the device's side and the frame loop share what follows through it
    struct stb_vorbis* stream;
    uint32_t rate;
    HWAVEOUT device;        // null without one, and once it failed
    int32_t failed;         // it failed while playing (said by the owner)
    HANDLE wake;            // the device's event
    WAVEHDR blocks[FEED_BLOCKS];
    int16_t samples[FEED_BLOCKS][FEED_BLOCK_FRAMES * 2];
    uint64_t origin;        // the music's frame at the device's position 0
    DWORD reported;         // the device's last count (it wraps), and all it has counted
    uint64_t counted;
} FEED_Music;

// Plays `stream` (the music owns it from here): NULL, the device held with every block
// queued, or why there is no sound (the music then stays silent).
const char* FEED_Open(FEED_Music* music, struct stb_vorbis* stream);
void FEED_Run(FEED_Music* music, int32_t running);  // plays, or holds where it is
void FEED_Seek(FEED_Music* music, uint64_t frame);  // on from that frame of the music, at once
// Other music at the same rate from `frame` on; gives back the stream it replaces.
struct stb_vorbis* FEED_Swap(FEED_Music* music, struct stb_vorbis* stream, uint64_t frame);
void FEED_Refill(FEED_Music* music);                // the frame loop's share of the refilling
// The music's frame the device has played to; 0 when it tells none (no device, or failed).
int32_t FEED_Heard(FEED_Music* music, uint64_t* frame);

#endif
