// The editing of what the tracks file holds besides keys: its bookmarks and its tracks' order.
// Neither changes a value the effect reads; both are the file's to keep once saved.
#include <algorithm>

#include "edit.h"

namespace {

using live::Edit;
using live::EditPlace;

int64_t CursorRow(const EditPlace& at)
{
    return live::EDIT_Row(at.tracks->set, at.clock->now);
}

}  // namespace

std::string live::EDIT_Bookmark(Edit* e, const EditPlace& at)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    const int64_t row = CursorRow(at);
    // Bookmarks hold 32-bit rows, so this must come before the cast at the insertion below.
    if (row > INT32_MAX)
        return "row " + std::to_string(row) + " is past the last a bookmark may have";
    std::vector<TRACKS_Bookmark>& marks = at.tracks->set.bookmarks;
    // The first bookmark at or past the cursor's row serves both cases: it is the one to remove if
    // its row is equal, else the place that keeps the list sorted. With bookmarks at 4 and 9 and
    // the cursor at 6, the new one goes in before 9.
    const auto place = std::lower_bound(marks.begin(), marks.end(), row,
                                        [](const TRACKS_Bookmark& b, int64_t r) { return b.row < r; });
    EDIT_Marked(at);
    if (place != marks.end() && place->row == row) {
        marks.erase(place);
        return "bookmark at row " + std::to_string(row) + " removed";
    }
    marks.insert(place, {(int32_t)row, ""});
    return "bookmark at row " + std::to_string(row);
}

std::string live::EDIT_JumpToBookmark(Edit* e, const EditPlace& at, int direction)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    const int64_t row = CursorRow(at);
    const std::vector<TRACKS_Bookmark>& marks = at.tracks->set.bookmarks;
    // The two searches leave out a bookmark on the cursor's own row, so repeated jumps move on:
    // with 4, 9 and 12 and the cursor at 9, forward goes to 12 and back to 4.
    const auto after = std::upper_bound(marks.begin(), marks.end(), row,
                                        [](int64_t r, const TRACKS_Bookmark& b) { return r < b.row; });
    const auto before = std::lower_bound(marks.begin(), marks.end(), row,
                                         [](const TRACKS_Bookmark& b, int64_t r) { return b.row < r; });
    // Must come before the choice below, which would otherwise read past either end of the list.
    if (direction > 0 ? after == marks.end() : before == marks.begin())
        return std::string("no bookmark ") + (direction > 0 ? "after" : "before") + " row " + std::to_string(row);
    const TRACKS_Bookmark& to = direction > 0 ? *after : *(before - 1);
    e->anchorRow = -1;
    CLOCK_Seek(at.clock, TRACKS_TimeOf(at.tracks->set, to.row));
    return to.name.empty() ? "" : "bookmark '" + to.name + "'";
}

std::string live::EDIT_MoveTrack(Edit* e, const EditPlace& at, int direction)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    std::vector<TRACKS_Track>& tracks = at.tracks->set.tracks;
    const size_t from = e->track;
    const int64_t to = (int64_t)from + direction;
    // The cursor can stand on a missing name, numbered after the file's tracks; taking off their
    // count gives its index in at.missing.
    if (from >= tracks.size())
        return "'" + at.missing[from - tracks.size()] + "' is no track of the file yet: a key set on it adds it";
    if (to < 0 || to >= (int64_t)tracks.size())
        return direction < 0 ? "the track is the first already" : "the track is the last already";
    std::swap(tracks[from], tracks[(size_t)to]);
    // The history follows the tracks to their places, so that it stays whole.
    const auto swapped = [&](size_t t) { return t == from ? (size_t)to : t == (size_t)to ? from : t; };
    // Spans name tracks by index, so undo and redo would otherwise put keys into the wrong track.
    // Moving track 2 to 3 turns spans of 2 into 3 and of 3 into 2; others stay.
    for (auto* history : {&e->undo, &e->redo})
        for (EditChange& change : *history)
            for (EditSpan& span : change.spans)
                span.track = swapped(span.track);
    e->anchorTrack = swapped(e->anchorTrack);
    e->track = (size_t)to;
    // The edit takes the new number too, because EDIT_Drag and EDIT_Let give up when its layout
    // differs from the tracks'.
    e->layout = ++at.tracks->layout;  // the names' places changed: the sync editor finds them again
    EDIT_Marked(at);
    return "";
}
