#include "grid.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "font.h"

namespace {

const char kTypeMarks[] = "-/~^";  // step, linear, smooth, ramp

// "group:name" under "group"; a name without a group under nothing.
std::string GroupOf(const std::string& name)
{
    const size_t colon = name.find(':');
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

std::string Fit(const std::string& text, size_t width)
{
    return text.size() > width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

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
    if (track.keys.empty() || row < track.keys.front().row)
        return Fit("      .", live::kGridCell);
    return Fit(Number(TRACKS_Value(track, (double)row)), live::kGridCell);
}

// A bar from the left of a line, as long as the level, in a colour under the text's.
void Bar(const core::SurfaceView& front, int y, float level)
{
    const int length = (int)(level * live::kGridLabel * font::kCellWidth + 0.5f);
    for (int dy = 1; dy < font::kCellHeight - 1 && y + dy < front.height; dy++) {
        uint32_t* line = (uint32_t*)(front.pixels + (size_t)(y + dy) * (size_t)front.pitch);
        for (int x = 0; x < length && x < front.width; x++)
            line[x] = 0x206020;
    }
}

void Darken(const core::SurfaceView& front, int width, int height)
{
    for (int y = 0; y < height && y < front.height; y++) {
        uint32_t* line = (uint32_t*)(front.pixels + (size_t)y * (size_t)front.pitch);
        for (int x = 0; x < width && x < front.width; x++)
            line[x] = (line[x] >> 2) & 0x3F3F3F;
    }
}

}  // namespace

std::vector<live::GridLine> live::GRID_Lines(const TRACKS_Set& set, const std::vector<std::string>& missing,
                                             double seconds, size_t first, size_t columns, int rows)
{
    std::vector<GridLine> lines(2);
    const size_t count = set.tracks.size();
    const size_t last = std::min(count + missing.size(), first + columns);
    const auto shownName = [&](size_t t) {
        return t < count ? set.tracks[t].name : std::string(1, '?').append(missing[t - count]);
    };
    for (size_t t = first; t < last; t++) {
        const std::string name = shownName(t);
        const std::string group = GroupOf(name);
        const bool sameGroup = t > first && GroupOf(shownName(t - 1)) == group;
        lines[0].cells.push_back(Fit(sameGroup ? "" : group, kGridCell));
        lines[1].cells.push_back(Fit(group.empty() ? name : name.substr(group.size() + 1), kGridCell));
        lines[0].keyed.push_back(true);
        lines[1].keyed.push_back(true);
    }
    const int64_t now = EDIT_Row(set, seconds);
    const int64_t perBeat = (int64_t)set.rowsPerBeat;
    for (int64_t row = now - rows / 2; row < now - rows / 2 + rows; row++) {
        GridLine line;
        line.row = row;
        line.current = row == now;
        line.beat = row >= 0 && row % perBeat == 0;
        char label[32] = "";
        if (row >= 0 && row % (perBeat * 4) == 0)
            snprintf(label, sizeof label, "b%-4lld", (long long)(row / (perBeat * 4) + 1));
        else if (row >= 0)
            snprintf(label, sizeof label, "%5lld", (long long)row);
        line.label = Fit(label, kGridLabel);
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

float live::GRID_Level(Grid* g, const Music& music, double rowsPerSecond, int64_t row)
{
    if (g->music != music || g->rowsPerSecond != rowsPerSecond || g->levels.size() > 100000) {
        g->music = music;
        g->reader.reset(music ? new MusicReader(music) : nullptr);
        g->rowsPerSecond = rowsPerSecond;
        g->levels.clear();
    }
    if (!g->reader || g->reader->Rate() <= 0 || row < 0)
        return 0;
    const auto known = g->levels.find(row);
    if (known != g->levels.end())
        return known->second;
    const int64_t rate = g->reader->Rate();
    const int64_t first = (int64_t)llround((double)row / rowsPerSecond * (double)rate);
    const int64_t end = (int64_t)llround((double)(row + 1) / rowsPerSecond * (double)rate);
    const int32_t count = (int32_t)std::min<int64_t>(rate, end - first);  // a second at most
    std::vector<int16_t> frames((size_t)std::max(count, 0) * 2);
    g->reader->Read((uint64_t)first, frames.data(), count);
    int peak = 0;
    for (int16_t sample : frames)
        peak = std::max(peak, std::abs((int)sample));
    return g->levels[row] = std::min(1.0f, (float)peak / 32767.0f);
}

size_t live::GRID_First(size_t cursor, size_t columns)
{
    return cursor < columns ? 0 : cursor - columns + 1;
}

void live::GRID_Draw(Grid* grid, const Music& music, const TrackFile& tracks, const std::vector<std::string>& missing,
                     const Edit& edit, double seconds, const core::SurfaceView& front)
{
    const TRACKS_Set& set = tracks.set;
    const int rows = front.height / font::kCellHeight - 3;  // the headings, and the status line below
    const size_t columns = (size_t)std::max(1, (front.width / font::kCellWidth - kGridLabel) / kGridCell);
    const size_t first = GRID_First(edit.track, columns);
    std::vector<GridLine> lines = GRID_Lines(set, missing, seconds, first, columns, rows);
    lines[0].label = Fit(tracks.edited ? "*" : "", kGridLabel);
    int64_t selectedRows[2] = {-1, -2};
    size_t selectedTracks[2] = {0, 0};
    EDIT_Selection(edit, set, seconds, selectedRows, selectedTracks);
    const int width =
        (kGridLabel + (int)std::min(columns, set.tracks.size() + missing.size()) * kGridCell) * font::kCellWidth;
    Darken(front, width, (int)lines.size() * font::kCellHeight);
    for (size_t i = 0; i < lines.size(); i++) {
        const GridLine& line = lines[i];
        const int y = (int)i * font::kCellHeight;
        const uint32_t background = line.current ? 0x604000 : line.beat ? 0x202830 : 0;
        const bool opaque = line.current || line.beat;
        if (opaque)  // the label's background first, then the level over it, then the text
            font::Draw(front, 0, y, "     ", kGridLabel, 0, true, background);
        if (i >= 2)
            Bar(front, y, GRID_Level(grid, music, TRACKS_Row(set, 1.0), line.row));
        font::Draw(front, 0, y, line.label.c_str(), (int)line.label.size(), 0xC0C0C0, false, 0);
        for (size_t c = 0; c < line.cells.size(); c++) {
            const size_t track = first + c;
            const bool cursor = line.current && track == edit.track;
            const bool selected = line.row >= selectedRows[0] && line.row <= selectedRows[1] &&
                                  track >= selectedTracks[0] && track <= selectedTracks[1];
            const std::string text = cursor && !edit.typed.empty() ? Fit(edit.typed + "_", kGridCell) : line.cells[c];
            const uint32_t colour = i < 2 && track >= set.tracks.size() ? 0xFFA040  // a name the file lacks
                                    : line.keyed[c] || cursor           ? 0xFFFFFF
                                                                        : 0x909090;
            font::Draw(front, (kGridLabel + (int)c * kGridCell) * font::kCellWidth, y, text.c_str(), (int)text.size(),
                       colour, opaque || cursor || selected, cursor ? 0x2060C0 : selected ? 0x204070 : background);
        }
    }
}
