/*
 * Lays out the tracks around the current time as lines of fixed-width text, paints them, and finds
 * the cell under a point. GRID_Lines builds the lines as plain data; GRID_Draw paints them and
 * records in the Grid where everything went; GRID_CellAt reads that record, so it answers for the
 * last drawing, not for the present time. GRID_Level reads the music's peaks row by row and keeps
 * them in the same Grid until the music or the timing of the rows changes. Names the tracks lack
 * are numbered straight on after the real tracks, so an index must be checked against the set's
 * size before it is used on the set.
 */
#include "grid.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "layout.h"

namespace {

// Cell indexes this by a key's type, so the marks must stand in the order of the type's values.
const char kTypeMarks[] = "-/~^";  // step, linear, smooth, ramp

// "group:name" under "group"; a name without a group under nothing.
std::string GroupOf(const std::string& name)
{
    // Only the first colon splits: "a:b:c" is "b:c" under "a".
    const size_t colon = name.find(':');
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

// The result has exactly width characters, cut or padded with spaces, which keeps the columns
// aligned whatever the text.
std::string Fit(const std::string& text, size_t width)
{
    return text.size() > width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

// Three significant digits, right-aligned in seven characters: 0.5 becomes four spaces and "0.5".
// With the type's mark that makes eight of a cell's nine, leaving a space before the next column.
// An exponent takes more room: 1234.5 becomes "1.23e+03", eight characters by itself.
std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%7.3g", value);
    return text;
}

// A track's cell at a row: its key's value and type mark, or the value there between keys.
std::string Cell(const TRACKS_Track& track, int64_t row, bool* keyed)
{
    const TRACKS_Key* key = TRACKS_KeyAt(track.keys, row);
    *keyed = key != nullptr;
    if (key)
        return Fit(Number(key->value) + kTypeMarks[key->type], live::kGridCell);
    // Before its first key a track has no value to show, so the cell holds a dot; after the last
    // key TRACKS_Value still gives one.
    if (track.keys.empty() || row < track.keys.front().row)
        return Fit("      .", live::kGridCell);
    return Fit(Number(TRACKS_Value(track, (double)row)), live::kGridCell);
}

const uint32_t kLabel = 0xFFC0C0C0, kKeyed = 0xFFFFFFFF, kBetween = 0xFF909090, kLacking = 0xFFFFA040;
const uint32_t kCurrent = 0xFF604000, kBeat = 0xFF202830, kCursor = 0xFF2060C0, kSelected = 0xFF204070;
const uint32_t kLevel = 0xFF206020, kBookmark = 0xFFFF8000, kPattern = 0xFF304858;

// A binary search, so the set's bookmarks must be sorted by row. The result points into the set
// and holds only while its bookmarks are unchanged; null when the row has none.
const TRACKS_Bookmark* BookmarkAt(const TRACKS_Set& set, int64_t row)
{
    const auto at = std::lower_bound(set.bookmarks.begin(), set.bookmarks.end(), row,
                                     [](const TRACKS_Bookmark& b, int64_t r) { return b.row < r; });
    return at != set.bookmarks.end() && at->row == row ? &*at : nullptr;
}

// A row's label: a module's order and pattern row ("02:15"); else the bar at a bar's first
// row ("b3"), the row elsewhere.
std::string Label(const TRACKS_Set& set, int64_t row, int64_t perBeat)
{
    if (set.moduleRows)
        return TRACKS_PlaceOf(set, row);
    char label[32] = "";
    // A bar is four beats, counted from 1: at 4 rows a beat, row 16 is labelled "b2" and row 17
    // "17". Rows before 0 keep an empty label.
    if (row >= 0 && row % (perBeat * 4) == 0)
        snprintf(label, sizeof label, "b%-4lld", (long long)(row / (perBeat * 4) + 1));
    else if (row >= 0)
        snprintf(label, sizeof label, "%5lld", (long long)row);
    return label;
}

// Whether a row starts a beat, and a module's pattern: a module's beats count from each
// pattern's start, as its tracker shows them.
void Bands(const TRACKS_Set& set, int64_t row, int64_t perBeat, live::GridLine* line)
{
    const TRACKS_ModuleRows* module = TRACKS_ModuleOf(set);
    if (!module) {
        line->beat = row >= 0 && row % perBeat == 0;
        return;
    }
    // Rows outside the module keep both flags false, as GridLine sets them.
    if (row < 0 || row >= (int64_t)module->places.size())
        return;
    // A place is the order times 65536 plus the row within the pattern: 131087 is order 2, row 15.
    const int32_t place = module->places[(size_t)row];
    const int32_t before = row > 0 ? module->places[(size_t)row - 1] : -1;
    // A pattern starts at its row 0, or wherever the order changes, since a pattern may be entered
    // part-way: order 1, row 63 followed by order 2, row 8 is a start too.
    line->pattern = place % 65536 == 0 || place / 65536 != before / 65536;
    line->beat = place % 65536 % perBeat == 0;
}

}  // namespace

std::vector<live::GridLine> live::GRID_Lines(const TRACKS_Set& set, const std::vector<std::string>& missing,
                                             double seconds, size_t first, size_t columns, int rows)
{
    std::vector<GridLine> lines(2);
    const size_t count = set.tracks.size();
    // When first lies past the end, last is below it and the column loops simply do not run.
    const size_t last = std::min(count + missing.size(), first + columns);
    // The question mark goes before the whole name, so a missing "cam:x" stands under the group
    // "?cam", apart from the tracks of "cam".
    const auto shownName = [&](size_t t) {
        return t < count ? set.tracks[t].name : std::string(1, '?').append(missing[t - count]);
    };
    for (size_t t = first; t < last; t++) {
        const std::string name = shownName(t);
        const std::string group = GroupOf(name);
        // A group's name is written once over neighbouring columns that share it. The first column
        // shown always gets it, even when the group began further left, out of sight.
        const bool sameGroup = t > first && GroupOf(shownName(t - 1)) == group;
        lines[0].cells.push_back(Fit(sameGroup ? "" : group, kGridCell));
        lines[1].cells.push_back(Fit(group.empty() ? name : name.substr(group.size() + 1), kGridCell));
        // Headings count as keyed so that GRID_Draw gives them the bright colour.
        lines[0].keyed.push_back(true);
        lines[1].keyed.push_back(true);
    }
    const int64_t now = EDIT_Row(set, seconds);
    const int64_t perBeat = TRACKS_RowsPerBeat(set);
    // With now at 100 and 9 rows this runs from 96 to 104. Near the start it goes below 0, and
    // those lines are kept, without cells, so that the time's row stays at the same height.
    for (int64_t row = now - rows / 2; row < now - rows / 2 + rows; row++) {
        GridLine line;
        line.row = row;
        line.current = row == now;
        Bands(set, row, perBeat, &line);
        if (const TRACKS_Bookmark* bookmark = BookmarkAt(set, row)) {
            line.bookmarked = true;
            line.bookmark = bookmark->name;
        }
        line.label = Fit(Label(set, row, perBeat), kGridLabel);
        for (size_t t = first; t < last && row >= 0; t++) {
            bool keyed = false;
            line.cells.push_back(t < count ? Cell(set.tracks[t], row, &keyed) : Fit("", kGridCell));
            line.keyed.push_back(keyed);
        }
        lines.push_back(line);
    }
    lines[0].label = lines[1].label = Fit("", kGridLabel);
    return lines;
}

float live::GRID_Level(Grid* g, const Music& music, const TRACKS_Set& set, int64_t row)
{
    const TRACKS_ModuleRows* module = TRACKS_ModuleOf(set);
    // The row reached at second 1 is the number of rows in a second. A set with module rows uses 0
    // here, as its timing comes from the module's starts.
    const double rowsPerSecond = set.moduleRows ? 0.0 : TRACKS_Row(set, 1.0);
    // A remembered peak belongs to one music and one timing of the rows, so a change of either
    // drops them all. The size limit keeps the map from growing without end.
    if (g->music != music || g->rowsPerSecond != rowsPerSecond || g->module != module || g->levels.size() > 100000) {
        g->music = music;
        g->reader.reset(music ? new MusicReader(music) : nullptr);
        g->rowsPerSecond = rowsPerSecond;
        g->module = module;
        g->levels.clear();
    }
    // Without a place for the row there is no timing for it; the 0 is not remembered, so the row
    // is tried again next time.
    if (set.moduleRows && (!module || row >= (int64_t)module->places.size()))
        return 0;
    if (!g->reader || g->reader->Rate() <= 0 || row < 0)
        return 0;
    const auto known = g->levels.find(row);
    if (known != g->levels.end())
        return known->second;
    const int64_t rate = g->reader->Rate();
    // The first frame of a row: at 8 rows a second and 48000 frames a second, row 3 starts at
    // frame 18000. It is also called for row + 1, so a module's starts must hold one entry more
    // than its places.
    const auto frameOf = [&](int64_t r) {
        return module ? (int64_t)llround((double)module->starts[(size_t)r] * (double)rate / module->rate)
                      : (int64_t)llround((double)r / rowsPerSecond * (double)rate);
    };
    const int64_t first = frameOf(row), end = frameOf(row + 1);
    // In that example a row is 6000 frames, and the buffer holds two samples for each.
    const int32_t count = (int32_t)std::min<int64_t>(rate, end - first);  // a second at most
    std::vector<int16_t> frames((size_t)std::max(count, 0) * 2);
    // The buffer starts as zeros, so frames the reader does not fill count as silence.
    g->reader->Read((uint64_t)first, frames.data(), count);
    int peak = 0;
    for (int16_t sample : frames)
        peak = std::max(peak, std::abs((int)sample));
    // A sample of -32768 has the peak 32768, just over 1 after the division, hence the limit.
    return g->levels[row] = std::min(1.0f, (float)peak / 32767.0f);
}

// Scrolls just far enough that the cursor's track is the last column: cursor 12 with 8 columns
// gives 5, showing 5 to 12.
size_t live::GRID_First(size_t cursor, size_t columns)
{
    return cursor < columns ? 0 : cursor - columns + 1;
}

std::vector<size_t> live::GRID_CurveTracks(const Edit& edit, const TRACKS_Set& set, double seconds)
{
    int64_t rows[2];
    size_t tracks[2];
    std::vector<size_t> shown;
    // Both ends of the selection are included.
    if (EDIT_Selection(edit, set, seconds, rows, tracks)) {
        for (size_t t = tracks[0]; t <= tracks[1]; t++)
            shown.push_back(t);
    } else if (edit.track < set.tracks.size()) {
        // GRID_Draw indexes the set's tracks with this list, so a cursor on a missing name's
        // column must add nothing.
        shown.push_back(edit.track);
    }
    return shown;
}

namespace {

using live::Grid;
using live::GridLine;
using live::Paint;
using live::Rect;

// A row's label: its band, the music's level over it, then the row or bar.
void DrawLabel(Grid* grid, const live::Music& music, const TRACKS_Set& set, const Paint& paint, const GridLine& line, int x,
               int y, bool heading)
{
    const int width = live::kGridLabel * paint.CellWidth(), height = paint.CellHeight();
    if (!heading) {
        const float level = live::GRID_Level(grid, music, set, line.row);
        // Filled before the label is written, so the text stays readable over it. Adding 0.5
        // rounds to the nearest pixel.
        live::PAINT_Fill(paint, {x, y + 2, (int)(level * (float)width + 0.5f), height - 4}, kLevel);
    }
    live::PAINT_Text(paint, x, y, line.label, kLabel);
}

// The bookmark's line across the row's top, and its name at the right.
void DrawBookmark(const Paint& paint, const GridLine& line, const Rect& across, int y)
{
    live::PAINT_Fill(paint, {across.x, y, across.width, std::max(1, paint.scale)}, kBookmark);
    // Right-aligned, but a name wider than the area starts at its left edge and loses its end
    // instead of its beginning.
    const int right = across.x + across.width - (int)line.bookmark.size() * paint.CellWidth();
    if (!line.bookmark.empty())
        live::PAINT_Text(paint, std::max(across.x, right), y, line.bookmark, kBookmark);
}

}  // namespace

void live::GRID_Draw(Grid* grid, const Music& music, const TrackFile& tracks, const std::vector<std::string>& missing,
                     const Edit& edit, double seconds, const Paint& paint, const Rect& area, int rows, size_t columns)
{
    const TRACKS_Set& set = tracks.set;
    const int cw = paint.CellWidth(), ch = paint.CellHeight();
    const size_t first = GRID_First(edit.track, columns);
    std::vector<GridLine> lines = GRID_Lines(set, missing, seconds, first, columns, rows);
    lines[0].label = Fit(tracks.edited ? "*" : "", kGridLabel);
    // The range -1 to -2 holds no row, so no cell is marked selected when EDIT_Selection leaves it
    // as it is.
    int64_t selectedRows[2] = {-1, -2};
    size_t selectedTracks[2] = {0, 0};
    EDIT_Selection(edit, set, seconds, selectedRows, selectedTracks);
    const int labelWidth = kGridLabel * cw;
    // The part for cells starts right of the labels and below the two heading lines.
    grid->cells = {area.x + labelWidth, area.y + 2 * ch, area.width - labelWidth, rows * ch};
    grid->cellWidth = kGridCell * cw;
    grid->cellHeight = ch;
    grid->first = first;
    const size_t total = set.tracks.size() + missing.size();
    // Tested first because the subtraction is unsigned and would wrap around. With 5 names in all,
    // first 1 and room for 8, it is 4.
    grid->columns = first < total ? std::min(columns, total - first) : 0;
    grid->firstRow = lines.size() > 2 ? lines[2].row : 0;
    grid->curveTracks = grid->curves ? GRID_CurveTracks(edit, set, seconds) : std::vector<size_t>();
    for (size_t i = 0; i < lines.size(); i++) {
        const GridLine& line = lines[i];
        const int y = area.y + (int)i * ch;
        // The line's ground across the area, its band's colour where it has one.
        PAINT_Fill(paint, {area.x, y, area.width, ch}, line.current   ? kCurrent
                                                    : line.pattern ? kPattern
                                                    : line.beat    ? kBeat
                                                                   : live::kStudioPanel);
        DrawLabel(grid, music, set, paint, line, area.x, y, i < 2);
        // In the curve view the labels and bands are still drawn, but no cells.
        for (size_t c = 0; !grid->curves && c < line.cells.size(); c++) {
            const size_t track = first + c;
            const bool cursor = line.current && track == edit.track;
            const bool selected = line.row >= selectedRows[0] && line.row <= selectedRows[1] &&
                                  track >= selectedTracks[0] && track <= selectedTracks[1];
            // A number being typed replaces the cell's text under the cursor, with "_" marking
            // where it goes on.
            const std::string text = cursor && !edit.typed.empty() ? Fit(edit.typed + "_", kGridCell) : line.cells[c];
            const uint32_t colour = i < 2 && track >= set.tracks.size() ? kLacking
                                    : line.keyed[c] || cursor           ? kKeyed
                                                                        : kBetween;
            const int x = grid->cells.x + (int)c * grid->cellWidth;
            if (cursor || selected)
                PAINT_Fill(paint, {x, y, grid->cellWidth, ch}, cursor ? kCursor : kSelected);
            PAINT_Text(paint, x, y, text, colour);
        }
        // DrawBookmark takes only x and width from the rectangle; the height comes from y.
        if (line.bookmarked)
            DrawBookmark(paint, line, {area.x, 0, area.width, 0}, y);
    }
    if (!grid->curves)
        return;
    std::vector<const TRACKS_Track*> shown;
    int x = grid->cells.x;
    for (size_t t : grid->curveTracks) {
        shown.push_back(&set.tracks[t]);
        // Each name starts where the one before ended, in the colour of its place in shown, the
        // list CURVE_Draw is given below.
        x = PAINT_Text(paint, x, area.y + ch, set.tracks[t].name + " ", CURVE_Colour(shown.size() - 1));
    }
    // The axes are kept in the grid for the pointer, and must be set before the range is printed
    // and the curves drawn.
    grid->axes = CURVE_Axes(shown, grid->firstRow, rows, ch, grid->cells);
    char range[64];
    snprintf(range, sizeof range, "%.4g to %.4g", grid->axes.low, grid->axes.high);
    PAINT_Text(paint, grid->cells.x, area.y, range, kLabel);
    CURVE_Draw(paint, grid->axes, shown);
}

bool live::GRID_CellAt(const Grid& grid, int x, int y, int64_t* row, size_t* track)
{
    // Before the first drawing the cell sizes are 0; this also guards the divisions below.
    if (!grid.cells.Holds(x, y) || grid.cellHeight <= 0 || grid.cellWidth <= 0)
        return false;
    // With cells from x 40 and 72 pixels wide, x 200 falls in column 2. The area may be wider than
    // the columns drawn, so the column is checked too. The curve view has no columns, so there the
    // track comes back as SIZE_MAX and only the row counts.
    const size_t column = (size_t)((x - grid.cells.x) / grid.cellWidth);
    if (!grid.curves && column >= grid.columns)
        return false;
    *row = grid.firstRow + (y - grid.cells.y) / grid.cellHeight;
    *track = grid.curves ? SIZE_MAX : grid.first + column;
    return true;
}
