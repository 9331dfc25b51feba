/*
 * Turns a key press into one action on the session by looking it up in two tables, and writes the
 * help from the same tables, so that keys and help change together. KEYS_Take tries the tracks'
 * table first while they are shown, then the general one; the first binding that fits is run and
 * ends the search. An action is told which of its binding's keys was pressed, so one function can
 * serve a pair such as back and forward. Most editing actions work on the place KEYS_Place builds
 * and show the message they get back as a notice.
 */
#include "keys.h"

#include <stdio.h>

#include "edit.h"

namespace {

using backend::Key;
using live::Session;
const uint8_t kShift = backend::kShift, kCtrl = backend::kCtrl, kAlt = backend::kAlt;

// In the order of the keys in Speed's binding: key 4 is at index 3 and gives 2. A key added there
// needs a speed here.
const double kSpeeds[] = {0.25, 0.5, 1, 2, 4};

void Pause(Session* s, int)
{
    // A pause or resume by hand also clears the hold at the end, whichever way it goes.
    s->clock.paused = !s->clock.paused;
    s->clock.heldAtEnd = false;
}
void Step(Session* s, int which) { live::CLOCK_Step(&s->clock, which == 0 ? -1 : 1); }
void Second(Session* s, int which) { live::CLOCK_Seek(&s->clock, s->clock.now + (which == 0 ? -1 : 1)); }
void ToStart(Session* s, int) { live::CLOCK_Restart(&s->clock); }
void Speed(Session* s, int which) { s->clock.speed = kSpeeds[which]; }
void Loop(Session* s, int) { live::CLOCK_MarkLoop(&s->clock); }
void RestartOnSave(Session* s, int) { s->clock.restartOnSave = !s->clock.restartOnSave; }
// Only leaves a request in the recorder; no picture is taken during the key press.
void Picture(Session* s, int) { s->recorder.pictureAsked = true; }
void Help(Session* s, int) { s->overlay.help = !s->overlay.help; }
void Tracks(Session* s, int) { s->grid.shown = !s->grid.shown; }
void Curves(Session* s, int) { s->grid.curves = !s->grid.curves; }

// The tracks' keys, while they are shown: each says what it did, or why not.
live::EditPlace Place(Session* s)
{
    return live::KEYS_Place(s);
}
void Said(Session* s, const std::string& said)
{
    // An action with nothing to say returns an empty text, and the notice already on show is left
    // alone.
    if (!said.empty())
        live::OVERLAY_Notice(&s->overlay, said);
}
// A move by rows and tracks; which 0 is back (Up, PageUp, Left), 1 forward.
void Move(Session* s, int which, int64_t rows, int tracks, bool select)
{
    // Callers give distances without a sign and 0 for the direction they do not use: PageUp at 4
    // rows a beat moves by -4 rows and 0 tracks.
    const int sign = which == 0 ? -1 : 1;
    Said(s, live::EDIT_Move(&s->edit, Place(s), sign * rows, sign * tracks, select));
}
// The number of rows in a beat; the two-argument Beat below is the action. The type of act in
// Binding picks the right one in the table.
int64_t Beat(const Session* s)
{
    return TRACKS_RowsPerBeat(s->tracks.set);
}
void Row(Session* s, int which) { Move(s, which, 1, 0, false); }
void SelectRow(Session* s, int which) { Move(s, which, 1, 0, true); }
void Beat(Session* s, int which) { Move(s, which, Beat(s), 0, false); }
void SelectBeat(Session* s, int which) { Move(s, which, Beat(s), 0, true); }
void Track(Session* s, int which) { Move(s, which, 0, 1, false); }
void SelectTrack(Session* s, int which) { Move(s, which, 0, 1, true); }
// The binding lists Digit0 to Digit9 in order, so the index is the digit itself.
void Digit(Session* s, int which) { live::EDIT_Type(&s->edit, (char)('0' + which)); }
void Point(Session* s, int) { live::EDIT_Type(&s->edit, '.'); }
void Erase(Session* s, int) { live::EDIT_Type(&s->edit, '\b'); }
void SetKey(Session* s, int) { Said(s, live::EDIT_Enter(&s->edit, Place(s))); }
void DeleteKeys(Session* s, int) { Said(s, live::EDIT_Delete(&s->edit, Place(s))); }
void CycleType(Session* s, int) { Said(s, live::EDIT_CycleType(&s->edit, Place(s))); }
// '-' while a number is typed is its sign; else, as '+', it nudges the key's value.
void Nudge(Session* s, int which, bool tenTimes)
{
    // A minus with nothing typed yet nudges, so a negative number is typed digits first, then its
    // sign. Shift with minus comes through here as well and is also the sign while typing.
    if (which == 1 && !s->edit.typed.empty())
        live::EDIT_Type(&s->edit, '-');
    else
        Said(s, live::EDIT_Nudge(&s->edit, Place(s), which == 0 ? 1 : -1, tenTimes));
}
void Nudge(Session* s, int which) { Nudge(s, which, false); }
void NudgeTen(Session* s, int which) { Nudge(s, which, true); }
void Copy(Session* s, int) { Said(s, live::EDIT_Copy(&s->edit, Place(s))); }
void Paste(Session* s, int) { Said(s, live::EDIT_Paste(&s->edit, Place(s))); }
// Z is the first key of its binding and undoes; Y, the second, redoes.
void Undo(Session* s, int which) { Said(s, live::EDIT_Undo(&s->edit, Place(s), which == 1)); }
void RepeatToEnd(Session* s, int) { Said(s, live::EDIT_RepeatToEnd(&s->edit, Place(s), s->player.length)); }
void Bookmark(Session* s, int) { Said(s, live::EDIT_Bookmark(&s->edit, Place(s))); }
void ToBookmark(Session* s, int which) { Said(s, live::EDIT_JumpToBookmark(&s->edit, Place(s), which == 0 ? -1 : 1)); }
void MoveTrack(Session* s, int which) { Said(s, live::EDIT_MoveTrack(&s->edit, Place(s), which == 0 ? -1 : 1)); }
// The warning of a file changed on disk leaves the picture once a save or a read answers it.
void Answered(Session* s, const std::string& warning)
{
    // Acts only when there was a warning and it is now gone; a save or read that leaves the
    // warning standing leaves its notice too.
    if (!warning.empty() && s->tracks.warning.empty())
        live::OVERLAY_Withdraw(&s->overlay, warning);
}
void Save(Session* s, int)
{
    // Copied before the save, which may clear it: Answered needs the old text to find the notice
    // to withdraw.
    const std::string warning = s->tracks.warning;
    Said(s, live::EDIT_Save(Place(s)));
    Answered(s, warning);
}
void Reload(Session* s, int)
{
    const std::string warning = s->tracks.warning;
    Said(s, live::EDIT_Reload(&s->edit, Place(s)));
    Answered(s, warning);
}
void Cancel(Session* s, int) { live::EDIT_Cancel(&s->edit); }
// Decides whether Escape is taken by the tracks' table. With no typed value and no selection begun
// it is left over, and KEYS_Take returns false for it.
bool SomethingToCancel(const Session& s) { return !s.edit.typed.empty() || s.edit.anchorRow >= 0; }

void Record(Session* s, int which)
{
    // Ends a recording under way first, so that a new one never starts on top of it; this happens
    // even when there is no effect to record.
    live::OVERLAY_Notice(&s->overlay, live::RECORD_Finish(&s->recorder, false));
    if (s->current.pid < 0) {
        live::OVERLAY_Notice(&s->overlay, "nothing to record");
        return;
    }
    // The tracks as they stand now, unsaved edits included, must be in the recorder before it
    // starts.
    s->recorder.tracks = live::TRACKFILE_Text(&s->tracks);
    live::OVERLAY_Notice(&s->overlay,
                         live::RECORD_Start(&s->recorder, s->effect, s->clock.now, which == 1));
}

// An entry can do two jobs. With an empty what it works but stays out of the help, as its keys are
// described by a neighbour; with a null act it is only a line of the help.
struct Binding {
    const char* keys;  // as the help names them
    const char* what;
    // Unfilled places are zero and end the list. The digits fill all ten and leave no end mark, so
    // Take also stops by count.
    Key bound[10];     // the keys taken, in the order act is told (Key(0) ends)
    void (*act)(Session* session, int which);  // null: the program's own key, in the help only
    bool movesTime;    // the status line shows from then on
    // Because the match is exact, Up alone, with Shift, with Ctrl can each have an entry of their
    // own, in any order.
    uint8_t mods = 0;  // the modifiers held with them, exactly
    bool (*wanted)(const Session& session) = nullptr;  // null: always taken; else only when it says so
};

// While the tracks show (T), their keys come first; the rest stay as they are where free.
const Binding kGridBindings[] = {
    {"Up Down", "a row back, forward (the time follows)", {Key::Up, Key::Down}, Row, true},
    {"PgUp PgDn", "a beat back, forward", {Key::PageUp, Key::PageDown}, Beat, true},
    {"Left Right", "a track left, right", {Key::Left, Key::Right}, Track, false},
    {"Shift+those", "select rows and tracks", {Key::Up, Key::Down}, SelectRow, true, kShift},
    {"", "", {Key::PageUp, Key::PageDown}, SelectBeat, true, kShift},
    {"", "", {Key::Left, Key::Right}, SelectTrack, false, kShift},
    {"0-9 . Enter", "type a value, set it as a key here", {Key::Digit0, Key::Digit1, Key::Digit2, Key::Digit3,
     Key::Digit4, Key::Digit5, Key::Digit6, Key::Digit7, Key::Digit8, Key::Digit9}, Digit, false},
    {"", "", {Key::Period}, Point, false},
    {"", "", {Key::Enter}, SetKey, false},
    {"", "", {Key::Backspace}, Erase, false},
    {"Delete", "delete the key (the selection's)", {Key::Delete}, DeleteKeys, false},
    {"I", "step, linear, smooth, ramp", {Key::I}, CycleType, false},
    {"+ = -", "nudge the value (Shift: x10)", {Key::Plus, Key::Minus}, Nudge, false},
    {"", "", {Key::Plus, Key::Minus}, NudgeTen, false, kShift},
    {"Space", "play, pause", {Key::Space}, Pause, true},
    {"Ctrl-C -V", "copy, paste the selection's keys", {Key::C}, Copy, false, kCtrl},
    {"", "", {Key::V}, Paste, false, kCtrl},
    {"Ctrl-Shift-V", "repeat the selection to the end", {Key::V}, RepeatToEnd, false, kCtrl | kShift},
    {"B", "bookmark the row, or not", {Key::B}, Bookmark, false},
    {"Ctrl-Up -Dn", "to the bookmark before, after", {Key::Up, Key::Down}, ToBookmark, true, kCtrl},
    {"Alt-Lt -Rt", "move the track left, right", {Key::Left, Key::Right}, MoveTrack, false, kAlt},
    {"C", "the track's curves (the selection's)", {Key::C}, Curves, false},
    {"Mouse", "click a cell; the wheel scrolls the rows", {}, nullptr, false},
    {"", "drag a curve's key (Shift: its row)", {}, nullptr, false},
    {"Ctrl-Z -Y", "undo, redo", {Key::Z, Key::Y}, Undo, false, kCtrl},
    {"Ctrl-S -R", "save to the file, read it again", {Key::S}, Save, false, kCtrl},
    {"", "", {Key::R}, Reload, false, kCtrl},
    {"Escape", "drop the typed value, the selection", {Key::Escape}, Cancel, false, 0, SomethingToCancel},
};

// While the tracks show, this table gets only what theirs did not take: P and a plain S still
// work, but the arrows and digits do not reach it. Space and Escape have no action here, so they
// are reported as not taken.
const Binding kBindings[] = {
    {"P", "pause, resume", {Key::P}, Pause, true},
    {"Left Right", "a frame back, forward (pauses)", {Key::Left, Key::Right}, Step, true},
    {"Down Up", "a second back, forward", {Key::Down, Key::Up}, Second, true},
    {"0", "back to the start", {Key::Digit0}, ToStart, true},
    {"1 2 3 4 5", "speed x1/4 x1/2 x1 x2 x4", {Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4, Key::Digit5},
     Speed, true},
    {"L", "loop: mark A, mark B, clear", {Key::L}, Loop, true},
    {"R", "a save restarts at 0, or goes on", {Key::R}, RestartOnSave, true},
    {"S", "the picture as it is, as a PNG", {Key::S}, Picture, false},
    {"G  M", "the next seconds, as a GIF, an MP4", {Key::G, Key::M}, Record, false},
    {"T", "the tracks beside the picture, or not", {Key::T}, Tracks, false},
    {"F1", "these keys", {Key::F1}, Help, false},
    {"Space", "frame rate", {}, nullptr, false},
    {"Escape", "quit", {}, nullptr, false},
};

// Runs the first entry whose key, modifiers and condition all fit, and says whether there was one.
// Ctrl-Up passes over the plain and Shift entries for Up, and reaches ToBookmark with index 0, the
// bookmark before.
template <size_t N>
bool Take(const Binding (&bindings)[N], Session* s, Key key, uint8_t mods)
{
    for (const Binding& b : bindings)
        for (int i = 0; i < 10 && b.act && b.bound[i] != Key(0); i++)
            if (b.bound[i] == key && b.mods == mods && (!b.wanted || b.wanted(*s))) {
                b.act(s, i);
                // Once set it stays set, as an entry that does not move the time adds false. It
                // goes by the entry, not by whether the time really moved.
                s->timeUsed |= b.movesTime;
                return true;
            }
    return false;
}

// Adds a line for each entry that has a description, in the table's order, so that order is also
// the order of the help.
template <size_t N>
void Describe(const Binding (&bindings)[N], std::string* text)
{
    char line[96];
    for (const Binding& b : bindings)
        if (*b.what) {
            // The keys are padded to 13 characters to line the descriptions up. A line must fit in
            // 95 characters, its newline included, or its end is cut.
            snprintf(line, sizeof line, "%-13s%s\n", b.keys, b.what);
            *text += line;
        }
}

}  // namespace

live::EditPlace live::KEYS_Place(Session* s)
{
    // Built anew at each call, so the missing names are those the current effect has reported by
    // now. The rest are pointers into the session, so changes made through the place are changes
    // to the session.
    return {&s->tracks, &s->editor, &s->clock, live::EDIT_Missing(s->tracks.set, live::EFFECT_Unknown(s->current))};
}

bool live::KEYS_Take(Session* s, Key key, uint8_t mods)
{
    // Other modifier bits are dropped, since they would spoil the exact match in Take.
    mods &= kShift | kCtrl | kAlt;
    // Ctrl-R asked to be pressed again: any other key lets it go.
    if (!(key == Key::R && mods == kCtrl))
        s->edit.reloadAsked = false;
    // The general table is tried only when the tracks are hidden or theirs had no fitting entry.
    // False tells the caller that the key is still free.
    return (s->grid.shown && Take(kGridBindings, s, key, mods)) || Take(kBindings, s, key, mods);
}

const std::string& live::KEYS_Help()
{
    // Put together once, at the first call, and kept, so the returned reference stays valid.
    static const std::string help = [] {
        std::string text;
        Describe(kBindings, &text);
        text += "With the tracks shown (T):\n";
        Describe(kGridBindings, &text);
        return text;
    }();
    return help;
}
