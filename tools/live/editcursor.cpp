// The editing's cursor: its row (the time's) and track, the selection made by moving it with
// Shift, and the value typed at it before Enter sets it.
#include <math.h>

#include <algorithm>

#include "edit.h"

namespace {

// Holds for plain characters only: EDIT_Type handles '-' before this check, so a sign can make the
// text 25 long.
const size_t kTypedLimit = 24;

int64_t CursorRow(const live::EditPlace& at)
{
    return live::EDIT_Row(at.tracks->set, at.clock->now);
}

}  // namespace

int64_t live::EDIT_Row(const TRACKS_Set& set, double seconds)
{
    return (int64_t)floor(TRACKS_Row(set, seconds));
}

std::string live::EDIT_Move(Edit* e, const EditPlace& at, int64_t rows, int tracks, bool select)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    const int64_t row = CursorRow(at);
    // An anchorRow of -1 means no selection. Only the first selecting step sets the anchor; later
    // ones keep it, so the selection grows from where it began.
    if (select && e->anchorRow < 0) {
        e->anchorRow = row;
        e->anchorTrack = e->track;
    } else if (!select) {
        e->anchorRow = -1;
    }
    // Missing names count as tracks after the file's own: 3 tracks and 2 missing names make 4 the
    // last place.
    const int64_t last = (int64_t)(at.tracks->set.tracks.size() + at.missing.size()) - 1;
    e->track = (size_t)std::clamp((int64_t)e->track + tracks, (int64_t)0, last);
    // A sideways move leaves the time alone, as seeking would pull it back to the row's start.
    if (rows != 0)
        CLOCK_Seek(at.clock, TRACKS_TimeOf(at.tracks->set, std::max<int64_t>(0, row + rows)));
    return "";
}

std::string live::EDIT_Type(Edit* e, char c)
{
    if (c == '\b') {
        if (!e->typed.empty())
            e->typed.pop_back();
    } else if (c == '-') {
        // A second '-' takes the sign off again: "12", "-12", "12".
        e->typed = !e->typed.empty() && e->typed[0] == '-' ? e->typed.substr(1) : "-" + e->typed;
    } else if (e->typed.size() < kTypedLimit) {
        e->typed += c;
    }
    return "";
}

bool live::EDIT_Cancel(Edit* e)
{
    if (!e->typed.empty()) {
        e->typed.clear();
        return true;
    }
    const bool selected = e->anchorRow >= 0;
    e->anchorRow = -1;
    return selected;
}
