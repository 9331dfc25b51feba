// The television scene: background, meter panel with pumping bars, a screen of
// rolling snow with dark bands, a spinning line and the monogram HES. Everything
// is painted afresh each frame from the frame time.
#include <math.h>
#include <string.h>

#include "fx.h"
#include "tvscene.h"

uint32_t FFX_snow[FFX_SNOW_ROWS * FFX_SNOW_COLUMNS];
int32_t FFX_levels[8];

static const uint32_t FFX_background = 0xFFB29933;
static const uint32_t FFX_black = 0xFF000000;
static const uint32_t FFX_ink = 0x00000000;

int32_t FFX_Trunc(double value)
{
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)value;
}

static uint32_t FFX_SnowTexel(int32_t a)
{
    if (a >= 93)
        return 0xFFCCCCCC;
    if (a >= 86)
        return 0xFF999999;
    if (a >= 10)
        return 0x00000000;
    return 0xFF0F0F0F;
}

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    RND_Seed(timeGetTime());
    for (int32_t i = 0; i < FFX_SNOW_ROWS * FFX_SNOW_COLUMNS; i++)
        FFX_snow[i] = FFX_SnowTexel(RND_Int() * 100 / 32767);
    return 1;
}

const float FFX_level0Factor = 10.499999f;
const float FFX_level1Factor = 2.499999f;

// The factors are single-precision constants widened to double.
static void FFX_Levels(double t)
{
    double b = fmod(t, 0.5) * 4 - 1;
    if (b < 0)
        b = 0;
    FFX_levels[0] = FFX_Trunc((1 - b * b * b) * (double)FFX_level0Factor);
    FFX_levels[1] = FFX_Trunc((1 - (fmod(t, 0.25) * 8 - 1)) * (double)FFX_level1Factor);
    FFX_levels[4] = FFX_Trunc(sin(20 * t) * sin(6 * t) * 8);
    // Near the poles of tan this may leave the 32-bit range; FFX_Trunc keeps it defined.
    FFX_levels[5] = FFX_Trunc(sin(3 * t) * tan(4.5 * t) * 6);
}

// Texture rows scroll up 50 per second; rows 0-4 of every 20 show as dark bands.
// Each screen row from 145 to 223 is written whole: the screen's black edges and the
// texture row, or black for a band. The first step is taken in 64 bits: at the largest
// offset d + 1 leaves the 32-bit range.
static void FFX_Snow(double t)
{
    int32_t d = FFX_Trunc(t * 50);
    for (int32_t y = 145; y <= 223; y++) {
        d = (int32_t)(((int64_t)d + 1) % FFX_SNOW_ROWS);
        if (d % 20 >= 5) {
            FFX_FillRect(10, y, 14, y, FFX_black);
            memcpy(FFX_canvas + y * FFX_CANVAS_WIDTH + 15, FFX_snow + d * FFX_SNOW_COLUMNS, 190 * sizeof(uint32_t));
            FFX_FillRect(205, y, 209, y, FFX_black);
        } else {
            FFX_FillRect(10, y, 209, y, FFX_black);
        }
    }
}

// The background, the meter panel, the television screen and its snow, each pixel
// written once: the layers' rectangles cut into bands of rows, and each band into the
// runs that show. The picture is that of the layers painted one over another.
static void FFX_Ground(double t)
{
    FFX_FillRect(0, 0, 319, 69, FFX_background);
    FFX_FillRect(0, 70, 219, 112, FFX_background);  // left of the panel
    FFX_FillRect(220, 70, 309, 112, FFX_black);     // the panel
    FFX_FillRect(310, 70, 319, 112, FFX_background);
    FFX_FillRect(0, 113, 319, 139, FFX_background);
    FFX_FillRect(0, 140, 9, 229, FFX_background);  // left of the screen
    FFX_FillRect(210, 140, 319, 229, FFX_background);
    FFX_FillRect(10, 140, 209, 144, FFX_black);  // the screen above the snow
    FFX_Snow(t);
    FFX_FillRect(10, 224, 209, 229, FFX_black);  // and below it
    FFX_FillRect(0, 230, 319, 239, FFX_background);
}

static void FFX_SpinningLine(double t)
{
    const double w = 10 * t;
    const double s = 10 * sin(w);
    const double c = 10 * cos(w);
    FFX_Line(FFX_Trunc(100 + s), FFX_Trunc(20 + c), FFX_Trunc(100 - s), FFX_Trunc(20 - c), FFX_ink);
}

static void FFX_Monogram(void)
{
    static const int32_t strokes[12][4] = {
        {260, 220, 260, 230}, {269, 220, 269, 230}, {260, 225, 270, 225},                         // H
        {275, 220, 275, 230}, {275, 220, 285, 220}, {275, 225, 283, 225}, {275, 230, 285, 230},   // E
        {290, 220, 300, 220}, {290, 220, 290, 225}, {290, 225, 300, 225}, {299, 225, 299, 230},
        {290, 230, 300, 230},                                                                      // S
    };
    for (const int32_t* s : strokes)
        FFX_Line(s[0], s[1], s[2], s[3], FFX_ink);
}

void FFX_Render(void* frameBuffer, float seconds)
{
    const double t = seconds;
    FFX_canvas = (uint32_t*)frameBuffer;
    FFX_Ground(t);
    FFX_Levels(t);
    for (int32_t i = 0; i < 8; i++)
        FFX_Bar(222 + 9 * i, 72, FFX_levels[i]);
    FFX_SpinningLine(t);
    FFX_Monogram();
}

void FFX_Close(void)
{
}
