#include "feed.h"

#include <string.h>

#include "vorbis.h"

// The block's next part of the music, silence past its end; 0 when the device refuses it.
static int32_t FEED_Write(FEED_Music* m, int32_t i)
{
    int16_t* samples = m->samples[i];
    const int32_t frames = VORBIS_Read(m->stream, samples, FEED_BLOCK_FRAMES);
    memset(samples + frames * 2, 0, (size_t)(FEED_BLOCK_FRAMES - frames) * 4);
    return waveOutWrite(m->device, &m->blocks[i], sizeof m->blocks[i]) == MMSYSERR_NOERROR;
}

// Whether the device has played a block: it marks it from its own side, so the flags are read
// whole, at once.
static int32_t FEED_Played(const WAVEHDR* block)
{
    return (__atomic_load_n(&block->dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
}

// Refills each block the device has played; a device that fails goes on as none.
void FEED_Refill(FEED_Music* m)
{
    EnterCriticalSection(&m->lock);
    for (int32_t i = 0; i < FEED_BLOCKS && m->device; i++)
        if (FEED_Played(&m->blocks[i]) && !FEED_Write(m, i)) {
            m->device = NULL;
            m->failed = 1;
        }
    LeaveCriticalSection(&m->lock);
}

// The device's side: runs each time the device has played a block, whatever the frames do.
static void CALLBACK FEED_Woken(PVOID music, BOOLEAN timedOut)
{
    (void)timedOut;
    FEED_Refill((FEED_Music*)music);
}

static const char* FEED_OpenDevice(FEED_Music* m)
{
    WAVEFORMATEX format;
    memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = m->rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = m->rate * 4;
    m->wake = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (waveOutOpen(&m->device, WAVE_MAPPER, &format, (DWORD_PTR)m->wake, 0, m->wake ? CALLBACK_EVENT : CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
        m->device = NULL;
        return "no sound device";
    }
    // Held until asked to run, with every block queued.
    waveOutPause(m->device);
    for (int32_t i = 0; i < FEED_BLOCKS && m->device; i++) {
        m->blocks[i].lpData = (LPSTR)m->samples[i];
        m->blocks[i].dwBufferLength = sizeof m->samples[i];
        if (waveOutPrepareHeader(m->device, &m->blocks[i], sizeof m->blocks[i]) != MMSYSERR_NOERROR ||
            !FEED_Write(m, i))
            m->device = NULL;
    }
    return m->device ? NULL : "the sound device failed";
}

const char* FEED_Open(FEED_Music* m, stb_vorbis* stream)
{
    InitializeCriticalSection(&m->lock);
    m->stream = stream;
    m->rate = stb_vorbis_get_info(stream).sample_rate;
    const char* why = FEED_OpenDevice(m);
    HANDLE wait;
    // Without the wait, the frame loop alone refills.
    if (!why && m->wake)
        RegisterWaitForSingleObject(&wait, m->wake, FEED_Woken, m, INFINITE, WT_EXECUTEDEFAULT);
    return why;
}

void FEED_Run(FEED_Music* m, int32_t running)
{
    EnterCriticalSection(&m->lock);
    if (m->device && running)
        waveOutRestart(m->device);
    else if (m->device)
        waveOutPause(m->device);
    LeaveCriticalSection(&m->lock);
}

void FEED_Seek(FEED_Music* m, uint64_t frame)
{
    EnterCriticalSection(&m->lock);
    if (m->device) {
        // The reset marks every block played and the device's count 0.
        waveOutReset(m->device);
        m->origin = VORBIS_SeekTo(m->stream, frame);
        m->reported = 0;
        m->counted = 0;
        FEED_Refill(m);
    }
    LeaveCriticalSection(&m->lock);
}

stb_vorbis* FEED_Swap(FEED_Music* m, stb_vorbis* stream, uint64_t frame)
{
    EnterCriticalSection(&m->lock);
    stb_vorbis* old = m->stream;
    m->stream = stream;
    FEED_Seek(m, frame);
    LeaveCriticalSection(&m->lock);
    return old;
}

// The device's count in frames since its position was last 0.
static int32_t FEED_Count(FEED_Music* m, DWORD* frames)
{
    MMTIME time;
    memset(&time, 0, sizeof time);
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(m->device, &time, sizeof time) != MMSYSERR_NOERROR)
        return 0;
    if (time.wType == TIME_SAMPLES)
        *frames = time.u.sample;
    else if (time.wType == TIME_BYTES)
        *frames = time.u.cb / 4;
    else
        return 0;
    return 1;
}

int32_t FEED_Heard(FEED_Music* m, uint64_t* frame)
{
    EnterCriticalSection(&m->lock);
    DWORD count;
    const int32_t told = m->device && FEED_Count(m, &count);
    // 64 bits of count (the device's wraps), never back.
    if (told && (int32_t)(count - m->reported) > 0) {
        m->counted += (DWORD)(count - m->reported);
        m->reported = count;
    }
    *frame = m->origin + m->counted;
    LeaveCriticalSection(&m->lock);
    return told;
}
