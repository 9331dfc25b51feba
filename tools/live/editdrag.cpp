// The editing by the pointer: a click on a cell, and a key dragged in the curve view. A drag's
// steps reach the effect as they come; its history is one step, kept when the key is let go.
#include <math.h>

#include <algorithm>

#include "edit.h"

namespace {

using live::Edit;
using live::EditPlace;

std::vector<TRACKS_Key>& KeysAt(const EditPlace& at, size_t track)
{
    return at.tracks->set.tracks[track].keys;
}

}  // namespace

std::string live::EDIT_Point(Edit* e, const EditPlace& at, int64_t row, size_t track)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    e->anchorRow = -1;
    e->track = std::min(track, at.tracks->set.tracks.size() + at.missing.size() - 1);
    CLOCK_Seek(at.clock, TRACKS_TimeOf(at.tracks->set, std::clamp<int64_t>(row, 0, INT32_MAX)));
    return "";
}

std::string live::EDIT_Grab(Edit* e, const EditPlace& at, size_t track, int32_t row, bool byRow)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    if (track >= at.tracks->set.tracks.size() || !TRACKS_KeyAt(KeysAt(at, track), row))
        return "no key there to drag";
    e->grab = {true, track, row, byRow, EDIT_Before(at, track, track, 0, INT32_MAX)};
    return "";
}

void live::EDIT_Drag(Edit* e, const EditPlace& at, int64_t row, double value)
{
    Edit::Grab& g = e->grab;
    if (!g.held || g.track >= at.tracks->set.tracks.size() || e->layout != at.tracks->layout)
        return;
    std::vector<TRACKS_Key>& keys = KeysAt(at, g.track);
    const TRACKS_Key* held = TRACKS_KeyAt(keys, g.row);
    if (!held)
        return;
    TRACKS_Key key = *held;
    const int32_t to = g.byRow ? (int32_t)std::clamp<int64_t>(row, 0, INT32_MAX) : g.row;
    if (g.byRow && (to == g.row || TRACKS_KeyAt(keys, to)))
        return;  // a key stays off another's row
    if (!g.byRow && (!isfinite((float)value) || (float)value == key.value))
        return;
    const EditChange before = EDIT_Before(at, g.track, g.track, std::min(g.row, to), std::max(g.row, to));
    TRACKS_DeleteKey(&keys, g.row);
    key.row = to;
    if (!g.byRow)
        key.value = (float)value;
    TRACKS_SetKey(&keys, key);
    g.row = to;
    EDIT_Changed(at, before);
}

std::string live::EDIT_Let(Edit* e, const EditPlace& at)
{
    if (!e->grab.held)
        return "";
    e->grab.held = false;
    if (e->layout != at.tracks->layout || e->grab.track >= at.tracks->set.tracks.size())
        return "";  // the tracks were read again meanwhile: the drag's history is gone with the rest
    return EDIT_Done(e, at, std::move(e->grab.before), "");
}
