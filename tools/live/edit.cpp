#include "edit.h"

#include <math.h>

#include <algorithm>

namespace {

using live::Edit;
using live::EditChange;
using live::EditPlace;

// The keys the history may keep (about 12 MB): a change keeps whole tracks, and a long session
// of nudges to a track of many keys would otherwise grow without end. The oldest go first.
const size_t kHistoryKeys = 1 << 20;

TRACKS_Set& SetOf(const EditPlace& at)
{
    return at.tracks->set;
}

int64_t CursorRow(const EditPlace& at)
{
    return live::EDIT_Row(SetOf(at), at.clock->now);
}

const std::string& NameAt(const Edit& e, const EditPlace& at)
{
    const size_t count = SetOf(at).tracks.size();
    return e.track < count ? SetOf(at).tracks[e.track].name : at.missing[e.track - count];
}

// The keys of the cursor's track; null on a name the tracks lack.
std::vector<TRACKS_Key>* CursorKeys(const Edit& e, const EditPlace& at)
{
    return e.track < SetOf(at).tracks.size() ? &SetOf(at).tracks[e.track].keys : nullptr;
}

std::vector<TRACKS_Key>& KeysAt(const EditPlace& at, size_t track)
{
    return SetOf(at).tracks[track].keys;
}

// The keys a span covers now.
std::vector<TRACKS_Key> Now(const EditPlace& at, const live::EditSpan& span)
{
    return TRACKS_Span(KeysAt(at, span.track), span.first, span.last);
}

size_t KeysOf(const EditChange& change)
{
    size_t keys = 0;
    for (const live::EditSpan& span : change.spans)
        keys += span.keys.size();
    return keys;
}

}  // namespace

// The effect reads the change as one of those rows alone.
void live::EDIT_Changed(const EditPlace& at, const EditChange& before)
{
    std::string change;
    for (const live::EditSpan& span : before.spans) {
        const std::vector<TRACKS_Key> now = Now(at, span);
        const std::string& name = SetOf(at).tracks[span.track].name;
        live::EDITOR_Tell(at.editor, *at.tracks, name, span.keys, now);
        change += TRACKS_SpanText(name, span.first, span.last, now);
    }
    live::TRACKFILE_Changed(at.tracks, change);
    at.tracks->edited = true;
}

void live::EDIT_Marked(const EditPlace& at)
{
    at.tracks->edited = true;
    at.tracks->unsaved++;
}

namespace {

// Undo keeps at most kHistoryKeys keys: the oldest changes go first, the newest stays.
void Keep(Edit* e, EditChange change)
{
    e->undoKeys += KeysOf(change);
    e->undo.push_back(std::move(change));
    size_t dropped = 0;
    for (; e->undoKeys > kHistoryKeys && dropped + 1 < e->undo.size(); dropped++)
        e->undoKeys -= KeysOf(e->undo[dropped]);
    e->undo.erase(e->undo.begin(), e->undo.begin() + (ptrdiff_t)dropped);
}

// A name the effect asked for becomes a track of the file, at its end (where the cursor is
// already): a new set of names, for the sync editor to ask for; the history stays, every
// track keeping its place.
void AddTrack(Edit* e, const EditPlace& at, std::string name)
{
    SetOf(at).tracks.push_back({std::move(name), {}});
    e->track = SetOf(at).tracks.size() - 1;
    e->layout = ++at.tracks->layout;
}

// The step a value is nudged by: a tenth of its order of magnitude (0.1 for 1 to 9.99, 10 for 100 to
// 999), a hundredth at least.
double NudgeStep(double value)
{
    const double magnitude = fabs(value) < 0.1 ? 0.1 : pow(10, floor(log10(fabs(value))));
    return std::max(magnitude / 10, 0.01);
}

// The key at the cursor, changed as change says (it returns why not, or "").
template <typename Change>
std::string ChangeKey(Edit* e, const EditPlace& at, Change change)
{
    std::string why;
    if (!live::EDIT_Ready(e, at, &why))
        return why;
    const std::vector<TRACKS_Key>* keys = CursorKeys(*e, at);
    const TRACKS_Key* key = keys ? TRACKS_KeyAt(*keys, CursorRow(at)) : nullptr;
    if (!key)
        return live::EDIT_NoKey(*e, at);
    TRACKS_Key changed = *key;
    why = change(&changed);
    if (!why.empty())
        return why;
    EditChange before = live::EDIT_Before(at, e->track, e->track, changed.row, changed.row);
    TRACKS_SetKey(&KeysAt(at, e->track), changed);
    return live::EDIT_Done(e, at, std::move(before), "");
}

}  // namespace

bool live::EDIT_Ready(Edit* e, const EditPlace& at, std::string* why)
{
    if (e->layout != at.tracks->layout) {
        e->layout = at.tracks->layout;
        e->undo.clear();
        e->redo.clear();
        e->undoKeys = 0;
        e->anchorRow = -1;
    }
    const size_t count = SetOf(at).tracks.size() + at.missing.size();
    e->track = count ? std::min(e->track, count - 1) : 0;
    if (count == 0)
        *why = at.tracks->path.empty() ? "the program has no tracks file" : "the tracks file has no tracks";
    return count > 0;
}

live::EditChange live::EDIT_Before(const EditPlace& at, size_t first, size_t last, int64_t firstRow, int64_t lastRow)
{
    EditChange change;
    for (size_t t = first; t <= last && t < SetOf(at).tracks.size(); t++)
        change.spans.push_back({t, firstRow, lastRow, TRACKS_Span(KeysAt(at, t), firstRow, lastRow)});
    return change;
}

std::string live::EDIT_Done(Edit* e, const EditPlace& at, EditChange before, const std::string& said)
{
    bool changed = false;
    for (const EditSpan& span : before.spans) {
        const std::vector<TRACKS_Key> now = Now(at, span);
        changed = changed || now.size() != span.keys.size() ||
                  !std::equal(now.begin(), now.end(), span.keys.begin(), [](const TRACKS_Key& a, const TRACKS_Key& b) {
                      return a.row == b.row && a.value == b.value && a.type == b.type;
                  });
    }
    if (!changed)
        return said;
    EDIT_Changed(at, before);
    Keep(e, std::move(before));
    e->redo.clear();
    return said;
}

std::string live::EDIT_NoKey(const Edit& e, const EditPlace& at)
{
    return "no key at row " + std::to_string(CursorRow(at)) + " of '" + NameAt(e, at) + "'";
}

std::string live::EDIT_Enter(Edit* e, const EditPlace& at)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    const int64_t row = CursorRow(at);
    double value = CursorKeys(*e, at) ? TRACKS_Value(SetOf(at).tracks[e->track], (double)row) : 0;
    if (!e->typed.empty() && (!TRACKS_Number(e->typed, &value) || !isfinite((float)value)))
        return "'" + e->typed + "' is no value: a decimal number within +-3.4e38, such as 0.5";
    if (row > INT32_MAX)
        return "row " + std::to_string(row) + " is past the last a key may have";
    if (!CursorKeys(*e, at)) {
        // A track is added only by a name the file can hold: what is saved is read back.
        const std::string& name = NameAt(*e, at);
        const std::string wrong = TRACKS_NameWrong(name);
        if (!wrong.empty())
            return "'" + (name.size() > 40 ? name.substr(0, 40) + "..." : name) +
                   "' can be no track of the tracks file (" + wrong + "): the effect has to ask for another name";
        AddTrack(e, at, name);
    }
    const std::vector<TRACKS_Key>& keys = KeysAt(at, e->track);
    const size_t next = TRACKS_FirstAt(keys, row);
    TRACKS_Type type = next < keys.size() && keys[next].row == row ? keys[next].type
                       : next > 0                                   ? keys[next - 1].type
                                                                    : TRACKS_STEP;
    EditChange before = EDIT_Before(at, e->track, e->track, row, row);
    TRACKS_SetKey(&KeysAt(at, e->track), {(int32_t)row, (float)value, type});
    e->typed.clear();
    return EDIT_Done(e, at, std::move(before), "");
}

std::string live::EDIT_CycleType(Edit* e, const EditPlace& at)
{
    return ChangeKey(e, at, [](TRACKS_Key* key) {
        key->type = (TRACKS_Type)((key->type + 1) % 4);
        return std::string();
    });
}

std::string live::EDIT_Nudge(Edit* e, const EditPlace& at, int direction, bool tenTimes)
{
    return ChangeKey(e, at, [&](TRACKS_Key* key) {
        const double step = NudgeStep(key->value);
        const double value = round((key->value + direction * step * (tenTimes ? 10 : 1)) / step) * step;
        if (!isfinite((float)value))
            return std::string("the value would pass +-3.4e38 (what a float holds)");
        key->value = (float)value;
        return std::string();
    });
}

std::string live::EDIT_Undo(Edit* e, const EditPlace& at, bool redo)
{
    std::string why;
    if (!EDIT_Ready(e, at, &why))
        return why;
    std::vector<EditChange>& from = redo ? e->redo : e->undo;
    if (from.empty())
        return redo ? "nothing to redo" : "nothing to undo";
    EditChange change = std::move(from.back());
    from.pop_back();
    if (!redo)
        e->undoKeys -= KeysOf(change);
    EditChange now;
    for (const EditSpan& span : change.spans) {
        now.spans.push_back({span.track, span.first, span.last, Now(at, span)});
        TRACKS_ReplaceSpan(&KeysAt(at, span.track), span.first, span.last, span.keys);
    }
    EDIT_Changed(at, now);
    if (redo)
        Keep(e, std::move(now));
    else
        e->redo.push_back(std::move(now));
    return "";
}
