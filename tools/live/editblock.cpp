// The editing's blocks: the selection (Shift with the arrows), its keys deleted, copied and
// pasted; without a selection, the cursor's cell.
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "edit.h"

namespace {

using live::Edit;
using live::EditChange;
using live::EditPlace;

std::vector<TRACKS_Key>& KeysAt(const EditPlace& at, size_t track)
{
    return at.tracks->set.tracks[track].keys;
}

// The selection, or the cursor's cell when there is none, once the tracks are ready (else
// false with why). tracks[1] is past the last track of the file it holds.
bool Block(Edit* e, const EditPlace& at, int64_t rows[2], size_t tracks[2], std::string* why)
{
    if (!live::EDIT_Ready(e, at, why))
        return false;
    if (!live::EDIT_Selection(*e, at.tracks->set, at.clock->now, rows, tracks)) {
        rows[0] = rows[1] = live::EDIT_Row(at.tracks->set, at.clock->now);
        tracks[0] = tracks[1] = e->track;
    }
    // From the last track to one past it, cut to the tracks of the file. With 3 tracks and the
    // cursor on a missing name at index 4 this gives 4 to 3, an empty block.
    tracks[1] = std::min(tracks[1] + 1, at.tracks->set.tracks.size());
    return true;
}

}  // namespace

// Both ends are included, whichever way the selection was made: anchor row 12 and the time at row
// 8 give 8 to 12. The cursor's corner follows the clock, so the selection changes as time runs.
bool live::EDIT_Selection(const Edit& e, const TRACKS_Set& set, double seconds, int64_t rows[2], size_t tracks[2])
{
    if (e.anchorRow < 0 || set.tracks.empty())
        return false;
    const int64_t row = EDIT_Row(set, seconds);
    rows[0] = std::min(row, e.anchorRow);
    rows[1] = std::max(row, e.anchorRow);
    // The cursor may be on a name the tracks lack, past the last track; the selection then ends at
    // the last one there is.
    const size_t track = std::min(e.track, set.tracks.size() - 1);
    tracks[0] = std::min(track, e.anchorTrack);
    tracks[1] = std::min(std::max(track, e.anchorTrack), set.tracks.size() - 1);
    return true;
}

std::string live::EDIT_Delete(Edit* e, const EditPlace& at)
{
    std::string why;
    int64_t rows[2];
    size_t tracks[2];
    if (!Block(e, at, rows, tracks, &why))
        return why;
    // Block's end is one past the last, EDIT_Before's is the last itself. With no tracks in the
    // file the subtraction wraps round, and EDIT_Before's own check of the track count leaves the
    // change empty.
    EditChange before = live::EDIT_Before(at, tracks[0], tracks[1] - 1, rows[0], rows[1]);
    size_t count = 0;
    for (const live::EditSpan& span : before.spans) {
        count += span.keys.size();
        TRACKS_ReplaceSpan(&KeysAt(at, span.track), span.first, span.last, {});
    }
    // An empty cell is worth a message, an empty selection is not. Where no key went, EDIT_Done
    // adds no undo step.
    return live::EDIT_Done(e, at, std::move(before), count == 0 && e->anchorRow < 0 ? live::EDIT_NoKey(*e, at) : "");
}

std::string live::EDIT_Copy(Edit* e, const EditPlace& at)
{
    std::string why;
    int64_t rows[2];
    size_t tracks[2];
    if (!Block(e, at, rows, tracks, &why))
        return why;
    e->copied.clear();
    e->copiedRows = rows[1] - rows[0] + 1;
    size_t count = 0;
    for (size_t t = tracks[0]; t < tracks[1]; t++) {
        // A track without keys in these rows is copied too, as an empty list: it keeps the tracks'
        // places, and pasting it clears the rows it lands on.
        e->copied.push_back(TRACKS_Span(KeysAt(at, t), rows[0], rows[1]));
        for (TRACKS_Key& key : e->copied.back())
            key.row -= (int32_t)rows[0];
        count += e->copied.back().size();
    }
    char said[96];
    snprintf(said, sizeof said, "copied %zu keys (%lld rows of %zu tracks)", count, (long long)e->copiedRows,
             e->copied.size());
    return said;
}

std::string live::EDIT_Paste(Edit* e, const EditPlace& at)
{
    std::string why;
    if (!live::EDIT_Ready(e, at, &why))
        return why;
    if (e->copied.empty())
        return "nothing copied yet: Shift with the arrows selects, Ctrl-C copies";
    const int64_t row = live::EDIT_Row(at.tracks->set, at.clock->now);
    // Checked in 64 bits, before the rows are cast to int32_t below.
    if (row + e->copiedRows - 1 > INT32_MAX)
        return "the keys would pass the last row a key may have";
    // Tracks past the file's last get no span, so a block of 3 tracks pasted on the second to last
    // fills 2. The spans follow on from the cursor's track, which is why spans[i] goes with
    // copied[i].
    EditChange before = live::EDIT_Before(at, e->track, e->track + e->copied.size() - 1, row, row + e->copiedRows - 1);
    for (size_t i = 0; i < before.spans.size(); i++) {
        const live::EditSpan& span = before.spans[i];
        std::vector<TRACKS_Key> pasted;
        for (const TRACKS_Key& key : e->copied[i])
            pasted.push_back({(int32_t)(row + key.row), key.value, key.type});
        TRACKS_ReplaceSpan(&KeysAt(at, span.track), span.first, span.last, pasted);
    }
    return live::EDIT_Done(e, at, std::move(before), "");
}


namespace {

// The last row to fill to: the music's last (one that starts before its end), else the last key's.
int64_t EndRow(const EditPlace& at, double musicSeconds)
{
    if (musicSeconds > 0)
        return (int64_t)ceil(TRACKS_Row(at.tracks->set, musicSeconds)) - 1;
    int64_t last = -1;
    for (const TRACKS_Track& track : at.tracks->set.tracks)
        if (!track.keys.empty())
            last = std::max<int64_t>(last, track.keys.back().row);
    return last;
}

}  // namespace

std::string live::EDIT_RepeatToEnd(Edit* e, const EditPlace& at, double musicSeconds)
{
    std::string why;
    if (!live::EDIT_Ready(e, at, &why))
        return why;
    int64_t rows[2];
    size_t tracks[2];
    if (!live::EDIT_Selection(*e, at.tracks->set, at.clock->now, rows, tracks))
        return "nothing selected: Shift with the arrows selects the rows to repeat";
    const int64_t end = std::min<int64_t>(EndRow(at, musicSeconds), INT32_MAX);
    const int64_t length = rows[1] - rows[0] + 1;
    // Without any keys the end is -1, which stops here as well.
    if (end <= rows[1])
        return "nothing after the selection to fill: " +
               std::string(musicSeconds > 0 ? "the music ends" : "the last key is") + " at row " + std::to_string(end);
    // Everything after the selection up to the end is replaced, so keys already there are lost
    // unless undone.
    EditChange before = live::EDIT_Before(at, tracks[0], tracks[1], rows[1] + 1, end);
    for (const live::EditSpan& span : before.spans) {
        const std::vector<TRACKS_Key> block = TRACKS_Span(KeysAt(at, span.track), rows[0], rows[1]);
        std::vector<TRACKS_Key> filled;
        // The last copy may be cut short: rows 0 to 3 repeated to row 9 start at 4 and 8, and of
        // the copy at 8 just the keys of rows 0 and 1 fit.
        for (int64_t start = rows[1] + 1; start <= end; start += length)
            for (const TRACKS_Key& key : block)
                if (key.row - rows[0] + start <= end)
                    filled.push_back({(int32_t)(key.row - rows[0] + start), key.value, key.type});
        TRACKS_ReplaceSpan(&KeysAt(at, span.track), span.first, span.last, filled);
    }
    char said[128];
    snprintf(said, sizeof said, "rows %lld to %lld repeated to row %lld", (long long)rows[0], (long long)rows[1],
             (long long)end);
    return live::EDIT_Done(e, at, std::move(before), said);
}
