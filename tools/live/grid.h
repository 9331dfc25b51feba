// The tracks beside the picture (T): a grid of rows around the time's row (in the middle), a
// column for each track of the tracks file (under its group's heading for "group:name"),
// each key's value and type, the value between keys, a band every beat and the bar's number
// every four beats, a line across at each bookmark, and behind each row's number the music's
// level in it (its beats show). In the curve view (C) the columns give way to the curves.
#ifndef TOOLS_LIVE_GRID_H
#define TOOLS_LIVE_GRID_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "curve.h"
#include "edit.h"
#include "paint.h"
#include "player.h"
#include "tracks.h"

namespace live {

struct Grid {
    bool shown = false;
    Music music;                          // the music the levels are of
    std::unique_ptr<MusicReader> reader;  // a decoder of its own over it
    double rowsPerSecond = 0;             // the tempo they are of (0: the module's rows)
    const TRACKS_ModuleRows* module = nullptr;  // or the module rows they are of
    std::map<int64_t, float> levels;      // each row's peak, 0 to 1, once read
    bool curves = false;                  // the curve view (C) in place of the columns
    // Where the last drawing put things, for the pointer.
    Rect cells;                           // the columns' (or the curves') part, under the headings
    int cellWidth = 0, cellHeight = 0;    // pixels a column, a row
    size_t first = 0;                     // the first track shown
    size_t columns = 0;                   // tracks shown
    int64_t firstRow = 0;                 // the row at the top
    CurveAxes axes;                       // the curve view's, when shown
    std::vector<size_t> curveTracks;      // the tracks it shows
};

// One line of the grid: its label (the row, or at a bar's first row the bar), a cell a track.
struct GridLine {
    std::string label;
    std::vector<std::string> cells;
    std::vector<bool> keyed;  // the cell is a key's (else the value between keys, or nothing)
    int64_t row = -1;         // the row (headings: -1)
    bool beat = false;        // the row starts a beat
    bool pattern = false;     // the row starts a module's pattern
    bool current = false;     // the time is in this row
    bool bookmarked = false;  // a bookmark is at this row
    std::string bookmark;     // and its name
};

const int kGridLabel = 5;  // characters of a line's label
const int kGridCell = 9;   // characters of a track's cell: a value, its type's mark, a space

// The grid's lines for the time: two of headings (groups, then names), then `rows` rows with
// the time's row in the middle, `columns` tracks from the first. After the tracks, a column for
// each name missing from them (the effect asked for it), headed "?name", its cells empty.
std::vector<GridLine> GRID_Lines(const TRACKS_Set& set, const std::vector<std::string>& missing, double seconds,
                                 size_t first, size_t columns, int rows);
// The music's peak in a row of the set, 0 to 1 (0 without music): read once, then remembered.
float GRID_Level(Grid* grid, const Music& music, const TRACKS_Set& set, int64_t row);
// The first track shown when `columns` fit: the cursor's track stays in sight.
size_t GRID_First(size_t cursor, size_t columns);
// The tracks the curve view shows: the selection's, or the cursor's (none on a name the file lacks).
std::vector<size_t> GRID_CurveTracks(const Edit& edit, const TRACKS_Set& set, double seconds);
// Drawn in the area, `rows` rows and `columns` tracks, with the editing's cursor (the value being
// typed in its cell), its selection, and a * while the tracks are edited and not saved.
void GRID_Draw(Grid* grid, const Music& music, const TrackFile& tracks, const std::vector<std::string>& missing,
               const Edit& edit, double seconds, const Paint& paint, const Rect& area, int rows, size_t columns);
// The row and track of the cell at a point of the last drawing; false outside its cells.
bool GRID_CellAt(const Grid& grid, int x, int y, int64_t* row, size_t* track);

}  // namespace live

#endif
