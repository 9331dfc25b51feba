// Sync tracks: named values keyed on a grid of rows that follows the music's tempo, as a
// text file beside the sources (fx_add_program ... SYNC sync.txt):
//
//   # comment
//   bpm 120
//   rows-per-beat 4
//   bookmark 64 the drop
//   track flash
//   0 0.0 step
//   16 1.0 linear
//
// A key (ROW VALUE TYPE, rows rising) says how the value goes from it to the next: step
// (holds), linear, smooth (smoothstep) or ramp (t squared). Before the first key a track
// holds the first value, after the last the last. A row is seconds x bpm / 60 x rows-per-beat.
// A bookmark (ROW and a name, which may be left out) marks a row for the editor, anywhere in
// the file; the effect never sees it. With a tracker module as the music, "rows module" in
// place of bpm and rows-per-beat keys the tracks on the module's own rows as played: row 0
// its first row, counting on across patterns.
#ifndef FX_TRACKS_H
#define FX_TRACKS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum TRACKS_Type { TRACKS_STEP, TRACKS_LINEAR, TRACKS_SMOOTH, TRACKS_RAMP };

struct TRACKS_Key {
    int32_t row;
    float value;
    TRACKS_Type type;
};

struct TRACKS_Track {
    std::string name;
    std::vector<TRACKS_Key> keys;  // rows rising
};

struct TRACKS_Bookmark {
    int32_t row;
    std::string name;  // words, one space apart; "" for none
};

// A module's rows as played: each row's first frame of the music and then the song's end
// (starts: one more than places), each row's order and pattern row (order * 65536 + row),
// and its row highlight (rows a beat).
struct TRACKS_ModuleRows {
    int32_t rate = 48000;
    int32_t highlight = 4;
    std::vector<int64_t> starts;
    std::vector<int32_t> places;
};

struct TRACKS_Set {
    double bpm = 120;        // 1 to 10000
    double rowsPerBeat = 4;  // a whole number, 1 to 64
    bool moduleRows = false;  // "rows module": rows are the module's, timed by `module`
    std::shared_ptr<const TRACKS_ModuleRows> module;  // null until the reader's music gives them
    std::vector<TRACKS_Track> tracks;
    std::vector<TRACKS_Bookmark> bookmarks;  // rows rising, one a row
};

// Reads the text form: "" and the tracks in *set, or "FILE:LINE: what is wrong" and *set untouched.
std::string TRACKS_Parse(const std::string& text, const std::string& file, TRACKS_Set* set);
// A plain decimal number, as the file writes them (sign, digits, a fraction, an exponent),
// finite; false for anything else (hex, inf, nan, a word).
int32_t TRACKS_Number(const std::string& word, double* value);
// The words of a line, split at spaces, tabs and carriage returns.
std::vector<std::string> TRACKS_Words(const std::string& line);
// A key's line, without its line end: "16 1 linear".
std::string TRACKS_KeyText(const TRACKS_Key& key);
// A bookmark's line, without its line end: "bookmark 64 the drop".
std::string TRACKS_BookmarkText(const TRACKS_Bookmark& bookmark);
// The bookmark a line holds (its words); false when it is no bookmark's line.
bool TRACKS_BookmarkOf(const std::vector<std::string>& words, TRACKS_Bookmark* bookmark);
// The text form of a set (what TRACKS_Parse reads back to the same set).
std::string TRACKS_Write(const TRACKS_Set& set);
// The index of the first key at or after a row (keys.size() when there is none), by halving.
size_t TRACKS_FirstAt(const std::vector<TRACKS_Key>& keys, int64_t row);
// The key at a row, or null, by halving.
const TRACKS_Key* TRACKS_KeyAt(const std::vector<TRACKS_Key>& keys, int64_t row);
// Sets a key at its row (replacing the one there), by halving.
void TRACKS_SetKey(std::vector<TRACKS_Key>* keys, const TRACKS_Key& key);
// Removes the key at a row; false when there is none.
bool TRACKS_DeleteKey(std::vector<TRACKS_Key>* keys, int64_t row);
// The first time (as the float the effect is given) that is in a row: row / rows a second may
// round to a hair before it, where a step key at the row would not show yet.
double TRACKS_TimeOf(const TRACKS_Set& set, int64_t row);
// The row at a time in seconds, fractional (with module rows but not yet their times: 0).
double TRACKS_Row(const TRACKS_Set& set, double seconds);
// The module's rows, when the set is keyed on them and they are known; else null.
const TRACKS_ModuleRows* TRACKS_ModuleOf(const TRACKS_Set& set);
// A module row's order and pattern row as a tracker shows them ("02:15"); "" for a row the
// module's rows do not have.
std::string TRACKS_PlaceOf(const TRACKS_Set& set, int64_t row);
// The rows a beat: rows-per-beat, or the module's row highlight.
int32_t TRACKS_RowsPerBeat(const TRACKS_Set& set);
// A module's rows from their text (tools/module.cpp's OUT.rows): false when it is not one.
bool TRACKS_ReadModuleRows(const std::string& text, TRACKS_ModuleRows* rows);
// The program's module rows, null when its music is no module (host/module.cpp, nomodule.cpp).
std::shared_ptr<const TRACKS_ModuleRows> MODULE_TrackRows(void);
// A track's value at a row; 0 for a track without keys.
float TRACKS_Value(const TRACKS_Track& track, double row);
// The track of that name, or null.
const TRACKS_Track* TRACKS_Find(const TRACKS_Set& set, const char* name);
// "" for a name a tracks file can hold, else the rule it breaks.
std::string TRACKS_NameWrong(const std::string& name);

// A change to a set, as little as it is: for each track it touched, the rows it covered and
// the keys there now. Its text form, a span a block:
//   span NAME FIRST LAST
//   ROW VALUE TYPE          (the span's keys, rows rising within FIRST to LAST)
// The keys of a track within rows first to last.
std::vector<TRACKS_Key> TRACKS_Span(const std::vector<TRACKS_Key>& keys, int64_t first, int64_t last);
// Those keys replaced by others (rows rising, within first to last), moving no more than it must.
void TRACKS_ReplaceSpan(std::vector<TRACKS_Key>* keys, int64_t first, int64_t last, const std::vector<TRACKS_Key>& with);
// A span's text.
std::string TRACKS_SpanText(const std::string& name, int64_t first, int64_t last, const std::vector<TRACKS_Key>& keys);
// Each track's place in a set, by name.
using TRACKS_Index = std::unordered_map<std::string, size_t>;
TRACKS_Index TRACKS_IndexOf(const TRACKS_Set& set);
// A change's text applied to a set and its index (a track it names that the set lacks is added
// at its end): "" or what is wrong with it (the set may then hold part of it).
std::string TRACKS_Patch(const std::string& text, TRACKS_Set* set, TRACKS_Index* index);
// The key types' names, "step" to "ramp".
const char* TRACKS_TypeName(TRACKS_Type type);

#endif
