// fxeffect.h: everything an effect may use, and the C headers effects usually want. An
// effect's sources include it; docs/effects.md (and `man fxhost`) is the contract.
#ifndef FXEFFECT_H
#define FXEFFECT_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The program's display, from its fx_add_program(... WIDTH HEIGHT DEPTH): the frame
// buffer is FX_WIDTH x FX_HEIGHT pixels, row after row, top row first, with no gap; a
// pixel is a uint32_t 0x00RRGGBB at DEPTH 32, a uint8_t palette index at DEPTH 8.
#if !defined(FX_CONFIG_WIDTH) || !defined(FX_CONFIG_HEIGHT) || !defined(FX_CONFIG_DEPTH)
#error "the build must define FX_CONFIG_WIDTH, FX_CONFIG_HEIGHT and FX_CONFIG_DEPTH"
#endif
static const int32_t FX_WIDTH = FX_CONFIG_WIDTH;
static const int32_t FX_HEIGHT = FX_CONFIG_HEIGHT;
static const int32_t FX_DEPTH = FX_CONFIG_DEPTH;

// What the effect provides; the host calls them on its one thread.
// Once, before the first frame, with the frame buffer (which never moves); 0 ends the program.
int32_t FFX_Init(void* frameBuffer);
// Once a frame: draw the picture for this time, in seconds since the frame loop started.
void FFX_Render(void* frameBuffer, float seconds);
// Once, after the last frame.
void FFX_Close(void);

// Ends the program after this frame, as Escape does: no frame follows, FFX_Close runs and
// the exit code is 0. A program with MUSIC ends so when its music ends (unless it LOOPs).
void FX_End(void);

// DEPTH 8: palette entry index (0 to 255) becomes red, green, blue (each 0 to 255) from the
// next frame shown on. The palette starts as a grey ramp, entry i = (i, i, i).
void PAL_SetEntry(int32_t index, int32_t red, int32_t green, int32_t blue);

#endif
