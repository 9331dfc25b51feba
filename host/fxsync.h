// fxsync.h: what an effect may read of the program's music and sync tracks at the frame
// being drawn (the time FFX_Render was handed), computed from the decoded samples and the
// tracks' keys, so that the program, its captures, its page and the live runner give the
// same values for the same time. Without MUSIC, or before and after the music, the music
// is silence.
#ifndef FXSYNC_H
#define FXSYNC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The music's loudness as heard at the frame time (the 512 samples that end there, 11.6 ms at
// 44.1 kHz), 0 to 1: the level in decibels from -60 (0, and silence) to 0 dB (1, a full-scale
// sine). A beat raises it at the first frame after it starts, never before.
float SYNC_Level(void);

// The music's spectrum as heard at the frame time (the 1024 samples that end there) in `count`
// bands, spaced evenly in pitch from 30 Hz to 16 kHz (or half the sample rate): bands[0] the
// lowest. Each is the strongest frequency in its band on the same scale as SYNC_Level.
void SYNC_Spectrum(float* bands, int32_t count);

// The value of the sync track of that name (fx_add_program ... SYNC tracks.txt) at the frame
// time, between keys as their types say. A name the tracks do not have reads 0 (said once
// on stderr).
float SYNC_Track(const char* name);

// The rows of the music played by the frame time, when the music is a tracker module
// (fx_add_program ... MUSIC song.xm): 0.0 at the first row's start, fractional within a row,
// counting on across patterns as played (speed and tempo changes, breaks and jumps). A program
// whose music is no module reads 0 (said once).
float SYNC_Row(void);

// Seconds since the module's channel (0 the first) last struck a note, by the frame time;
// 1000000 before its first. A channel the module lacks reads 1000000 (said once), as every
// channel does in a program whose music is no module.
float SYNC_Hit(int channel);

#ifdef __cplusplus
}
#endif

#endif
