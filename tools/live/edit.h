// Editing the sync tracks in the window, over the picture (T): a cursor on the time's row
// and one track, a number typed and set as a key, keys deleted, their type cycled, their
// value nudged, a block of rows copied and pasted (editblock.cpp), every change undone and
// redone. Each change is to the tracks at once (the effect reads them at its next frame) and
// is told to a connected sync editor; the file is written only when asked (EDIT_Save). The
// names the effect asked for that the tracks lack follow the tracks; a key set on one adds it.
#ifndef TOOLS_LIVE_EDIT_H
#define TOOLS_LIVE_EDIT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "editor.h"
#include "trackfile.h"

namespace live {

// What a change touched, as it was before it: of each track, the keys within a span of rows.
// A change keeps no more than it touched, whatever the size of the tracks.
struct EditSpan {
    size_t track;
    int64_t first, last;  // rows
    std::vector<TRACKS_Key> keys;
};
struct EditChange {
    std::vector<EditSpan> spans;
};

struct Edit {
    size_t track = 0;           // the cursor's track (its row is the time's)
    std::string typed;          // a number being typed, set with Enter
    int64_t anchorRow = -1;     // the selection's other corner (Shift with the arrows); -1: none
    size_t anchorTrack = 0;
    std::vector<std::vector<TRACKS_Key>> copied;  // a block of keys, rows from its first row
    int64_t copiedRows = 0;
    std::vector<EditChange> undo, redo;
    size_t undoKeys = 0;        // the keys undo keeps, which are bounded
    bool reloadAsked = false;   // Ctrl-R was pressed with changes unsaved: the next one drops them
    uint32_t layout = 0;        // the tracks' layout the history is of: a reload drops it
    struct Grab {               // a key held by the pointer (the curve view)
        bool held = false;
        size_t track = 0;
        int32_t row = 0;        // where the key is now
        bool byRow = false;     // the drag moves its row (Shift), else its value
        EditChange before;      // the track before the drag: one undo step for all of it
    } grab;
};

// The row the time is in (the cursor's; moves go to TRACKS_TimeOf of a row).
int64_t EDIT_Row(const TRACKS_Set& set, double seconds);

// The operations, each what to say ("" for nothing). The tracks, the editor and the clock
// are the session's.
struct EditPlace {
    TrackFile* tracks;
    Editor* editor;
    Clock* clock;
    std::vector<std::string> missing;  // the names the effect asked for that the tracks lack
};
// Of the names the effect asked for, those the tracks lack.
std::vector<std::string> EDIT_Missing(const TRACKS_Set& set, const std::vector<std::string>& asked);
std::string EDIT_Move(Edit* edit, const EditPlace& at, int64_t rows, int tracks, bool select);
std::string EDIT_Type(Edit* edit, char character);  // a digit, '.', '-' (the sign), or '\b'
std::string EDIT_Enter(Edit* edit, const EditPlace& at);
std::string EDIT_Delete(Edit* edit, const EditPlace& at);
std::string EDIT_CycleType(Edit* edit, const EditPlace& at);
std::string EDIT_Nudge(Edit* edit, const EditPlace& at, int direction, bool tenTimes);
std::string EDIT_Copy(Edit* edit, const EditPlace& at);
std::string EDIT_Paste(Edit* edit, const EditPlace& at);
// The selection's rows repeated after it, copy after copy, up to the end: the music's last row
// (musicSeconds > 0), else the last key of any track. One change.
std::string EDIT_RepeatToEnd(Edit* edit, const EditPlace& at, double musicSeconds);
// A bookmark at the cursor's row, or none where there was one.
std::string EDIT_Bookmark(Edit* edit, const EditPlace& at);
// The time to the bookmark before (direction -1) or after (1) the cursor's row.
std::string EDIT_JumpToBookmark(Edit* edit, const EditPlace& at, int direction);
// The cursor's track one place left (-1) or right (1) among the file's tracks.
std::string EDIT_MoveTrack(Edit* edit, const EditPlace& at, int direction);
// The cursor and the time to a row and a track (a click on a cell).
std::string EDIT_Point(Edit* edit, const EditPlace& at, int64_t row, size_t track);
// The pointer takes the key at a track's row, drags it to a value (or, byRow, to a row), and
// lets it go: the effect sees each step, undo takes the whole drag back.
std::string EDIT_Grab(Edit* edit, const EditPlace& at, size_t track, int32_t row, bool byRow);
void EDIT_Drag(Edit* edit, const EditPlace& at, int64_t row, double value);
std::string EDIT_Let(Edit* edit, const EditPlace& at);
std::string EDIT_Undo(Edit* edit, const EditPlace& at, bool redo);
std::string EDIT_Save(const EditPlace& at);
// Reads the file again; with changes unsaved, only when asked twice in a row.
std::string EDIT_Reload(Edit* edit, const EditPlace& at);
// Escape: drops what is typed, then the selection; false when there was neither.
bool EDIT_Cancel(Edit* edit);

// For the editing's files: the history and the selection are of the tracks as last read (a new
// read drops them); false with why when there is no track to edit.
bool EDIT_Ready(Edit* edit, const EditPlace& at, std::string* why);
// The keys a change will touch, before it: of the tracks first to last (those there), the rows
// firstRow to lastRow.
EditChange EDIT_Before(const EditPlace& at, size_t first, size_t last, int64_t firstRow, int64_t lastRow);
// A change made: the effect and the editor are told, and Ctrl-Z undoes it (unless it changed
// nothing). Returns said.
std::string EDIT_Done(Edit* edit, const EditPlace& at, EditChange before, const std::string& said);
// The spans changed (as they were before): the effect's next frame reads them, the editor is
// told their keys set and deleted; no undo step.
void EDIT_Changed(const EditPlace& at, const EditChange& before);
// The tracks changed besides their keys (bookmarks, order): only the file is to be saved.
void EDIT_Marked(const EditPlace& at);
// "no key at row 8 of 'flash'"
std::string EDIT_NoKey(const Edit& edit, const EditPlace& at);

// The selection's rows and tracks, first to last; false when there is none.
bool EDIT_Selection(const Edit& edit, const TRACKS_Set& set, double seconds, int64_t rows[2], size_t tracks[2]);

}  // namespace live

#endif
