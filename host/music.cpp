// The program's music (fx_add_program ... MUSIC): streamed from the embedded Ogg Vorbis
// file to the wave output, and its playback position is the frame time. A feeder thread
// refills each block as the device finishes it (the device's event wakes it), so the music
// never waits on the frames: a frame that takes two seconds leaves no gap. The frame loop
// refills too, which is all a system without threads (the page) or a device that only
// moves with the program's clock (the headless one) has.
#include <stdio.h>
#include <string.h>

#include "fx.h"
#include "vorbis.h"

// Eight blocks of 93 ms at 44.1 kHz: the feeder may be held up for most of a second.
static const int32_t MUS_BLOCKS = 8, MUS_BLOCK_FRAMES = 4096;

static stb_vorbis* MUS_stream;
static HWAVEOUT MUS_device;
static uint32_t MUS_rate;
static WAVEHDR MUS_blocks[MUS_BLOCKS];
static int16_t MUS_samples[MUS_BLOCKS][MUS_BLOCK_FRAMES * 2];
static int32_t MUS_decoded;   // 0 once the stream has given its last sample

// The feeder and the frame loop share the stream and the device through this.
static CRITICAL_SECTION MUS_lock;
static HANDLE MUS_wake;     // signalled by the device as blocks are played
static HANDLE MUS_feeder;

// The position: the last one the device reported, in frames (64 bits: the device's count
// wraps) and as the frame time it was reported at; the time extrapolates from there.
static DWORD MUS_reported;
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

// The block's next part of the music, or silence once it has ended; 0 when the device refuses it.
static int32_t MUS_Write(WAVEHDR* block, int16_t* samples)
{
    const int32_t frames = MUS_decoded ? VORBIS_Read(MUS_stream, samples, MUS_BLOCK_FRAMES) : 0;
    if (frames < MUS_BLOCK_FRAMES)
        MUS_decoded = 0;
    if (frames == 0)
        return 1;
    memset(samples + frames * 2, 0, (size_t)(MUS_BLOCK_FRAMES - frames) * 4);
    return waveOutWrite(MUS_device, block, sizeof *block) == MMSYSERR_NOERROR;
}

// Refills each block the device has played; a device that fails goes on as none.
static void MUS_Feed(void)
{
    EnterCriticalSection(&MUS_lock);
    for (int32_t i = 0; i < MUS_BLOCKS && MUS_device; i++)
        if ((MUS_blocks[i].dwFlags & WHDR_DONE) && !MUS_Write(&MUS_blocks[i], MUS_samples[i])) {
            MUS_device = NULL;
            MUS_Silent("the sound device failed");
        }
    LeaveCriticalSection(&MUS_lock);
}

// The feeder: wakes as the device plays, whatever the frames do, for as long as the program runs.
static DWORD WINAPI MUS_Feeder(LPVOID unused)
{
    (void)unused;
    for (;;) {
        WaitForSingleObject(MUS_wake, INFINITE);
        MUS_Feed();
    }
}

void MUS_Init(void)
{
    InitializeCriticalSection(&MUS_lock);
    int error = 0;
    MUS_stream = VORBIS_OpenMusic(&error);
    if (!MUS_stream) {
        fprintf(stderr, "the music cannot be decoded (decoder error %d)\n", error);
        MUS_Silent("no music");
        return;
    }
    MUS_rate = stb_vorbis_get_info(MUS_stream).sample_rate;
    MUS_decoded = 1;

    WAVEFORMATEX format;
    memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = MUS_rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = MUS_rate * 4;
    MUS_wake = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (waveOutOpen(&MUS_device, WAVE_MAPPER, &format, (DWORD_PTR)MUS_wake, 0, MUS_wake ? CALLBACK_EVENT : CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
        MUS_device = NULL;
        MUS_Silent("no sound device");
        return;
    }
    // Held until the loop starts, with every block queued.
    waveOutPause(MUS_device);
    for (int32_t i = 0; i < MUS_BLOCKS && MUS_device; i++) {
        MUS_blocks[i].lpData = (LPSTR)MUS_samples[i];
        MUS_blocks[i].dwBufferLength = sizeof MUS_samples[i];
        if (waveOutPrepareHeader(MUS_device, &MUS_blocks[i], sizeof MUS_blocks[i]) != MMSYSERR_NOERROR ||
            !MUS_Write(&MUS_blocks[i], MUS_samples[i]))
            MUS_device = NULL;
    }
    if (!MUS_device) {
        MUS_Silent("the sound device failed");
        return;
    }
    // Without a thread (the page has none) the frame loop alone feeds the device.
    MUS_feeder = MUS_wake ? CreateThread(NULL, 0, MUS_Feeder, NULL, 0, NULL) : NULL;
    if (MUS_feeder)
        SetThreadPriority(MUS_feeder, THREAD_PRIORITY_TIME_CRITICAL);
}

void MUS_Play(void)
{
    if (MUS_device)
        waveOutRestart(MUS_device);
}

// The device's count in frames since the start, or 0 when it gave none.
static int32_t MUS_Position(DWORD* frames)
{
    MMTIME time;
    memset(&time, 0, sizeof time);
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(MUS_device, &time, sizeof time) != MMSYSERR_NOERROR)
        return 0;
    if (time.wType == TIME_SAMPLES)
        *frames = time.u.sample;
    else if (time.wType == TIME_BYTES)
        *frames = time.u.cb / 4;
    else
        return 0;
    return 1;
}

// Without a device (or once it failed) the time goes on from its last position by the clock.
DWORD MUS_Elapsed(DWORD clock)
{
    EnterCriticalSection(&MUS_lock);
    MUS_Feed();
    DWORD frames;
    const int32_t reported = MUS_device && MUS_Position(&frames);
    LeaveCriticalSection(&MUS_lock);
    if (reported && (int32_t)(frames - MUS_reported) > 0) {
        MUS_played += (DWORD)(frames - MUS_reported);
        MUS_reported = frames;
        // Rounded to the millisecond nearest the position (the clock's own unit).
        MUS_anchorMs = (DWORD)((MUS_played * 1000u + MUS_rate / 2) / MUS_rate);
        MUS_anchorClock = clock;
    }
    const DWORD ms = MUS_anchorMs + (clock - MUS_anchorClock);
    if ((int32_t)(ms - MUS_lastMs) > 0)
        MUS_lastMs = ms;
    return MUS_lastMs;
}

// A decoder of its own for the tools, which read the music in order, span after span.
static stb_vorbis* MUS_reader;
static int32_t MUS_readerState;  // 0 unopened, 1 open, -1 the music cannot be decoded
static uint64_t MUS_readerAt;    // the frame it gives next; past the end once it has ended

int32_t MUS_Rate(void)
{
    if (MUS_readerState == 0) {
        int error = 0;
        MUS_reader = VORBIS_OpenMusic(&error);
        MUS_readerState = MUS_reader ? 1 : -1;
    }
    return MUS_readerState > 0 ? (int32_t)stb_vorbis_get_info(MUS_reader).sample_rate : 0;
}

void MUS_Decode(uint64_t first, int16_t* frames, int32_t count)
{
    if (!frames || count <= 0)
        return;
    memset(frames, 0, (size_t)count * 4);
    if (!MUS_Rate() || first > 0xFFFFFFFFu)
        return;
    if (first != MUS_readerAt) {
        MUS_readerAt = first;
        if (!stb_vorbis_seek(MUS_reader, (unsigned int)first)) {
            MUS_readerAt = UINT64_MAX;  // past the end: silence until a seek back
            return;
        }
    }
    VORBIS_Read(MUS_reader, frames, count);
    MUS_readerAt += (uint64_t)count;
}
