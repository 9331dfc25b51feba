// The multimedia services, for systems that have no Win32: the clock, and the wave output
// the host streams its music through.
#ifndef FXPLATFORM_MMSYSTEM_H
#define FXPLATFORM_MMSYSTEM_H

#include <windows.h>

typedef UINT MMRESULT;
typedef uintptr_t DWORD_PTR;
typedef struct HWAVEOUT__* HWAVEOUT;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_UNPREPARED 34

#define WAVE_MAPPER ((UINT)-1)
#define CALLBACK_NULL 0
#define CALLBACK_EVENT 0x00050000
#define WAVE_FORMAT_PCM 1
#define WHDR_DONE 0x1
#define WHDR_PREPARED 0x2
#define WHDR_INQUEUE 0x10
#define TIME_SAMPLES 0x2
#define TIME_BYTES 0x4

typedef struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX;

typedef struct wavehdr_tag {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    struct wavehdr_tag* lpNext;
    DWORD_PTR reserved;
} WAVEHDR;

typedef struct mmtime_tag {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u;
} MMTIME;

DWORD WINAPI timeGetTime(void);

// One device at a time: 16-bit PCM in stereo, playing from the open, fed blocks that it
// marks WHDR_DONE once heard (the marks are brought up to date by each call on the
// device). Positions in TIME_SAMPLES only.
MMRESULT WINAPI waveOutOpen(HWAVEOUT* device, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                            DWORD_PTR instance, DWORD flags);
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* block, UINT size);
MMRESULT WINAPI waveOutWrite(HWAVEOUT device, WAVEHDR* block, UINT size);
MMRESULT WINAPI waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size);
MMRESULT WINAPI waveOutPause(HWAVEOUT device);
MMRESULT WINAPI waveOutRestart(HWAVEOUT device);
// Drops every block written (each marked done) and counts the position from 0 again.
MMRESULT WINAPI waveOutReset(HWAVEOUT device);

#endif
