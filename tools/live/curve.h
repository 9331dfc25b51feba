// The curve view (C): the cursor's track, or the selected ones, as curves over the rows in
// view, rows going down as in the grid and the value across, scaled to what the rows in view
// hold; each key a handle, the line between them the value as the effect evaluates it.
#ifndef TOOLS_LIVE_CURVE_H
#define TOOLS_LIVE_CURVE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "paint.h"
#include "tracks.h"

namespace live {

struct CurveAxes {
    Rect area;
    int64_t firstRow = 0;  // the row at the area's top
    int rowHeight = 1;     // pixels a row
    double low = 0, high = 1;  // the values at the area's left and right (within a margin)
};

CurveAxes CURVE_Axes(const std::vector<const TRACKS_Track*>& tracks, int64_t firstRow, int rows, int rowHeight,
                     const Rect& area);
int CURVE_X(const CurveAxes& axes, double value);
double CURVE_Value(const CurveAxes& axes, int x);
int CURVE_Y(const CurveAxes& axes, double row);  // a whole row at its line's middle
double CURVE_Row(const CurveAxes& axes, int y);
// The curves, a colour each (CURVE_Colour), over what is in the area already.
void CURVE_Draw(const Paint& paint, const CurveAxes& axes, const std::vector<const TRACKS_Track*>& tracks);
uint32_t CURVE_Colour(size_t which);
// The key whose handle is at (x, y), within a few pixels: which track of them and its row.
bool CURVE_KeyAt(const CurveAxes& axes, const std::vector<const TRACKS_Track*>& tracks, int x, int y, size_t* which,
                 int32_t* row);

}  // namespace live

#endif
