// The host's chief header: what an effect sees (fxeffect.h: the program's display
// configuration, compiled in, and the effect interface every effect module provides)
// and the host's own operations.
#ifndef FX_H
#define FX_H

#include <stdint.h>
#include <windows.h>
#include <ddraw.h>
#include <mmsystem.h>

#include "fxeffect.h"

// Host state shared between the host's modules (main.cpp owns it).
extern HWND FX_window;
extern int32_t FX_active;
extern void* FX_frameBuffer;
extern uint32_t* FX_expandBuffer;

// The frame time of an elapsed millisecond count, rounded once to single precision.
float FX_Seconds(DWORD elapsed);

// The time of the frame being drawn, as handed to FFX_Render (what fxsync.h's calls read).
extern float FX_frameTime;

// The program has ended itself (FX_End, or the end of its music): it closes after this frame.
extern int32_t FX_ended;

// One pass of the frame loop (main.cpp): handles one waiting message, else produces
// one frame while active, else waits for a message. 0 once the quit message is retrieved.
int32_t FX_Step(MSG* msg);

// Window and input (window.cpp).
int32_t WIN_Init(HINSTANCE instance, int showCommand);
LRESULT CALLBACK WIN_Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Frame transfer (blit.cpp): to the back surface's top left, or after WIN_Fit scaled into a
// surface of that size.
void WIN_Fit(int32_t surfaceWidth, int32_t surfaceHeight);
void WIN_Blit(void);
void WIN_Expand8(uint32_t* out, const uint8_t* in);

// Display device, read-out and flip (ddraw.cpp).
int32_t DDRAW_Init(int32_t width, int32_t height, int32_t depth, HWND window);
// fx_add_program's FIT, in a Windows build (FX_CONFIG_FIT): the display keeps the desktop's
// own mode and the picture is shown in it scaled by the largest whole factor, centred on black.
#if defined(FX_CONFIG_FIT)
int32_t DDRAW_InitDesktop(HWND window, int32_t* width, int32_t* height);  // FIT: the desktop's mode, kept
#endif
int32_t DDRAW_GetPitch(void);
void* DDRAW_Lock(void);
void DDRAW_Unlock(void);
void DDRAW_SetFps(int32_t on);
void DDRAW_ToggleFps(void);
void DDRAW_Flip(void);

// The music (music.cpp, for a program with MUSIC; nomusic.cpp otherwise).
void MUS_Init(void);              // readies the device, held, the first blocks queued; a silent one is said once
void MUS_Play(void);              // starts it: the frame loop's start
// The frame time in ms: the music's position, else `clock` (ms since the loop started). At
// the music's end a program that loops starts it again from 0; one that does not ends (FX_End).
DWORD MUS_Elapsed(DWORD clock);
int32_t MUS_Rate(void);           // the music's frames a second; 0 without music
DWORD MUS_EndMs(void);            // where the music ends the program, in ms; 0 when it does not (none, or LOOP)
// `count` stereo frames of the music from frame `first` on (silence past its end), for a tool that records it.
void MUS_Decode(uint64_t first, int16_t* frames, int32_t count);

// The live runner's tracks for the effect's process, replacing the program's (synctrack.cpp),
// and a change to them (TRACKS_Patch's text).
void SYNC_SetTracks(const char* text);
void SYNC_ChangeTracks(const char* change);
// The names SYNC_Track was asked for that the tracks lacked (the first 64, each up to 256
// characters: one past a name's limit is no name), a line each, cut to fit size; how many there are.
int32_t SYNC_Unknown(char* out, size_t size);

// Measures of the music (sync.cpp) by a discrete Fourier transform of n, a power of two, in place (fft.cpp).
#define FFT_PI 3.14159265358979323846
void FFT_Transform(float* re, float* im, int32_t n);

// Palette of the palettised mode (palette.cpp; PAL_SetEntry, which effects call, is in fxeffect.h).
extern uint32_t PAL_entries[256];
void PAL_Init(const uint32_t* table);

#endif
