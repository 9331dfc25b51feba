/*
 * Maps sync tracks to pixels in a rectangle and back, rows going down and values across.
 * CURVE_Axes picks the scale from what the rows in view hold; the conversions, the drawing and the
 * search for a clicked key then take that CurveAxes, so a click matches the picture when both get
 * the same one. Nothing is kept between calls.
 */
#include "curve.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace {

const int kHandle = 3;  // a handle's half width, and how near a click takes it
const uint32_t kColours[] = {0xFF40C0FF, 0xFFFFC040, 0xFF80F080, 0xFFFF6090, 0xFFC080FF, 0xFF60FFE0};

// Room at the sides so that handles at the lowest and highest value stay inside: a width of 100
// gives 10 pixels, 400 gives the limit of 24.
int Margin(const live::Rect& area)
{
    return std::min(area.width / 10, 24);
}

}  // namespace

uint32_t live::CURVE_Colour(size_t which)
{
    return kColours[which % (sizeof kColours / sizeof kColours[0])];
}

live::CurveAxes live::CURVE_Axes(const std::vector<const TRACKS_Track*>& tracks, int64_t firstRow, int rows,
                                 int rowHeight, const Rect& area)
{
    CurveAxes axes;
    axes.area = area;
    axes.firstRow = firstRow;
    // CURVE_Row divides by the row height, so it is 1 at least.
    axes.rowHeight = std::max(1, rowHeight);
    // Starts the wrong way round: when no value is taken, low <= high stays false and the range
    // falls back to 0 to 1.
    double low = INFINITY, high = -INFINITY;
    const auto take = [&](double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    };
    const int64_t lastRow = firstRow + rows - 1;
    for (const TRACKS_Track* track : tracks) {
        if (track->keys.empty() || track->keys.back().row < firstRow)
            continue;
        for (size_t k = TRACKS_FirstAt(track->keys, firstRow); k < track->keys.size() && track->keys[k].row <= lastRow; k++)
            take(track->keys[k].value);
        // The values at the edges come from keys out of view.
        if (track->keys.front().row <= lastRow) {
            // A track has no curve before its first key, so the upper edge is that key's row when
            // it lies within the view.
            take(TRACKS_Value(*track, (double)std::max<int64_t>(firstRow, track->keys.front().row)));
            take(TRACKS_Value(*track, (double)lastRow));
        }
    }
    if (!(low <= high)) {
        low = 0;
        high = 1;
    } else if (high - low < 1e-6 * std::max(1.0, fabs(low))) {
        // A flat curve needs some width to divide by: keys all at 5 give 4 to 6, with the line in
        // the middle.
        low -= 1;
        high += 1;
    }
    axes.low = low;
    axes.high = high;
    return axes;
}

int live::CURVE_X(const CurveAxes& a, double value)
{
    const int margin = Margin(a.area);
    // With a width of 201 the margin is 20, so in a range of 0 to 2 the value 1 lands 20 + 80
    // pixels from the left.
    const double across = (value - a.low) / (a.high - a.low) * (a.area.width - 1 - 2 * margin);
    // Clamped before rounding, as a value far out of the range would not fit an int.
    return a.area.x + margin + (int)lround(std::clamp(across, -1e6, 1e6));
}

// The inverse of CURVE_X, up to rounding; an x within the margins or beyond gives a value outside
// low to high.
double live::CURVE_Value(const CurveAxes& a, int x)
{
    const int margin = Margin(a.area);
    return a.low + (double)(x - a.area.x - margin) / std::max(1, a.area.width - 1 - 2 * margin) * (a.high - a.low);
}

int live::CURVE_Y(const CurveAxes& a, double row)
{
    // With rows of 16 pixels and firstRow 8, row 10 is at 2 * 16 + 8 = 40; CURVE_Row takes 40 back
    // to 10.
    const double down = (row - (double)a.firstRow) * a.rowHeight + a.rowHeight / 2;
    return a.area.y + (int)floor(std::clamp(down, -1e6, 1e6));
}

double live::CURVE_Row(const CurveAxes& a, int y)
{
    return (double)a.firstRow + (double)(y - a.area.y - a.rowHeight / 2) / a.rowHeight;
}

void live::CURVE_Draw(const Paint& paint, const CurveAxes& a, const std::vector<const TRACKS_Track*>& tracks)
{
    const int left = a.area.x, right = a.area.x + a.area.width - 1;
    for (size_t t = 0; t < tracks.size(); t++) {
        const TRACKS_Track& track = *tracks[t];
        const uint32_t colour = CURVE_Colour(t);
        int lastX = 0, lastY = -1;
        // One sample for each line of pixels, joined to the one before; a lastY of -1 means there
        // is none yet.
        for (int y = a.area.y; !track.keys.empty() && y < a.area.y + a.area.height; y++) {
            const double row = CURVE_Row(a, y);
            if (row < track.keys.front().row)
                continue;
            const int x = std::clamp(CURVE_X(a, TRACKS_Value(track, row)), left, right);
            if (lastY >= 0)
                PAINT_Line(paint, lastX, lastY, x, y, colour);
            lastX = x;
            lastY = y;
        }
        const int64_t lastRow = (int64_t)CURVE_Row(a, a.area.y + a.area.height - 1);
        for (size_t k = TRACKS_FirstAt(track.keys, a.firstRow); k < track.keys.size() && track.keys[k].row <= lastRow; k++) {
            const int x = CURVE_X(a, track.keys[k].value), y = CURVE_Y(a, track.keys[k].row);
            PAINT_Fill(paint, {x - kHandle, y - kHandle, 2 * kHandle + 1, 2 * kHandle + 1}, 0xFFFFFFFF);
            PAINT_Fill(paint, {x - kHandle + 1, y - kHandle + 1, 2 * kHandle - 1, 2 * kHandle - 1}, colour);
        }
    }
}

bool live::CURVE_KeyAt(const CurveAxes& a, const std::vector<const TRACKS_Track*>& tracks, int x, int y, size_t* which,
                       int32_t* row)
{
    // Looks up the key of the row nearest to y alone, then checks the distance to its handle.
    const int64_t near = (int64_t)lround(CURVE_Row(a, y));
    for (size_t t = tracks.size(); t-- > 0;) {  // the last drawn is on top
        const TRACKS_Key* key = TRACKS_KeyAt(tracks[t]->keys, near);
        if (key && abs(CURVE_X(a, key->value) - x) <= kHandle + 1 && abs(CURVE_Y(a, key->row) - y) <= kHandle + 1) {
            *which = t;
            *row = key->row;
            return true;
        }
    }
    return false;
}
