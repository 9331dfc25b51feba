// The television scene: its canvas primitives, its state and its random numbers.
#ifndef TVSCENE_H
#define TVSCENE_H

#include <stdint.h>

// The canvas is the frame buffer of the current frame: 320 x 240 colours 0xAARRGGBB.
// The primitives use this fixed row length and never clip: callers keep every pixel on it.
enum { FFX_CANVAS_WIDTH = 320, FFX_CANVAS_HEIGHT = 240 };
extern uint32_t* FFX_canvas;

void FFX_FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void FFX_Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void FFX_Bar(int32_t x, int32_t y, int32_t level);
extern const uint32_t FFX_meterColours[10];

// Scene state, exposed for inspection.
enum { FFX_SNOW_ROWS = 70, FFX_SNOW_COLUMNS = 200 };
extern uint32_t FFX_snow[FFX_SNOW_ROWS * FFX_SNOW_COLUMNS];
extern int32_t FFX_levels[8];
extern const float FFX_level0Factor, FFX_level1Factor;  // single precision, as the levels use them

// Truncation toward zero that is defined for every double: out-of-range values
// saturate and NaN gives 0.
int32_t FFX_Trunc(double value);

// A small portable generator: the same seed gives the same numbers on every platform.
void RND_Seed(uint32_t seed);
int32_t RND_Int(void);  // uniform in 0 .. 32767

#endif
