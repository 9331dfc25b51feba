/*
 * Turns the text of a tracks file into a set of named tracks and answers what a track's value is
 * at a row or a time. TRACKS_Parse builds the set, TRACKS_Row turns seconds into a fractional row,
 * by the tempo or by a module's rows, and TRACKS_Value interpolates between the keys around that
 * row. Edits go through the key and span functions, and TRACKS_Write and TRACKS_SpanText give the
 * text back in the form TRACKS_Parse and TRACKS_Patch read. Lookups are binary searches, so a
 * track's keys must rise strictly by row, and whatever changes them has to keep that order.
 */
#include "tracks.h"

#include <stddef.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "modulerows.h"

// Indexed by TRACKS_Type, and the parsers cast a found index back to the type, so the order here
// must be the enum's. The loops that look a word up stop at a literal 4, which has to follow the
// table's length.
static const char* const TRACKS_names[] = {"step", "linear", "smooth", "ramp"};
// Half a unit past the largest float: anything smaller in size rounds to a finite value.
static const double kFloatLimit = 3.4028235677973366e38;

const char* TRACKS_TypeName(TRACKS_Type type)
{
    return TRACKS_names[type];
}

// Checks the spelling by hand before strtod sees it, since strtod alone would also take "inf",
// "nan", hexadecimal and leading blanks. Returns 1 for a finite number. A misspelt word leaves
// *value untouched, but one that overflows has already written an infinity there when 0 comes
// back.
int32_t TRACKS_Number(const std::string& word, double* value)
{
    size_t i = word.size() > 0 && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    const size_t digits = i;
    bool digit = false;  // "." or "-." is no number
    for (; i < word.size() && ((word[i] >= '0' && word[i] <= '9') || word[i] == '.'); i++)
        digit = digit || word[i] != '.';
    // The scan above takes any count of points, so "1.2.3" gets this far and is refused because
    // its first and last points differ.
    if (!digit || i == digits || word.find('.') != word.rfind('.'))
        return 0;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        i++;
        if (i < word.size() && (word[i] == '-' || word[i] == '+'))
            i++;
        const size_t exponent = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            i++;
        // An exponent needs a digit of its own: "1e" and "1e+" are no numbers.
        if (i == exponent)
            return 0;
    }
    if (i != word.size())
        return 0;
    *value = strtod(word.c_str(), NULL);
    // "1e999" is spelt well but strtod gives infinity for it.
    return isfinite(*value);
}

static const size_t kNameLimit = 255;

static int32_t TRACKS_Name(const std::string& word)
{
    if (word.empty() || word.size() > kNameLimit)
        return 0;
    // strchr also finds the terminating NUL of its list, so without the test of c a NUL byte would
    // pass as a name's character.
    for (char c : word)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c && strchr("_:.-", c))))
            return 0;
    return 1;
}

// Says why a name is refused, or returns an empty string for a good one. An empty name gets the
// message about letters, as only the upper limit has a message of its own.
std::string TRACKS_NameWrong(const std::string& name)
{
    if (name.size() > kNameLimit)
        return "a track's name is at most " + std::to_string(kNameLimit) + " characters";
    return TRACKS_Name(name) ? "" : "a track's name is letters, digits and _ : . - (no spaces)";
}

// A word of the file as said back: a line of a megabyte is not said whole.
static std::string TRACKS_Quote(const std::string& word)
{
    return word.size() <= 40 ? word : word.substr(0, 40) + "...";
}

// bpm and rows-per-beat: what they may be, and what is said when they are not.
static std::string TRACKS_Tempo(const std::vector<std::string>& w, double* value)
{
    if (w[0] == "bpm") {
        if (w.size() != 2 || !TRACKS_Number(w[1], value) || *value < 1 || *value > 10000)
            return "bpm takes one number from 1 to 10000, as in 'bpm 120'";
    } else if (w.size() != 2 || !TRACKS_Number(w[1], value) || *value < 1 || *value > 64 || *value != floor(*value)) {
        return "rows-per-beat takes one whole number from 1 to 64, as in 'rows-per-beat 4'";
    }
    return "";
}

// Splits a line at runs of blanks. Carriage return counts as a blank, so files with CRLF line ends
// read the same as those with LF. A NUL splits words too, since strchr matches its list's
// terminator.
std::vector<std::string> TRACKS_Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && strchr(" \t\r\f\v", line[at]))
            at++;
        const size_t start = at;
        while (at < line.size() && !strchr(" \t\r\f\v", line[at]))
            at++;
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Reads the words of a bookmark line; on false *bookmark is as it was. The name is the remaining
// words joined by single spaces, so 'bookmark 64 second   verse' gives row 64 and "second verse",
// and a line without a name gives an empty one.
bool TRACKS_BookmarkOf(const std::vector<std::string>& w, TRACKS_Bookmark* bookmark)
{
    double row = 0;
    if (w.size() < 2 || w[0] != "bookmark" || !TRACKS_Number(w[1], &row) || row < 0 || row > 2147483647.0 ||
        row != floor(row))
        return false;
    bookmark->row = (int32_t)row;
    bookmark->name.clear();
    for (size_t i = 2; i < w.size(); i++)
        bookmark->name += (i > 2 ? " " : "") + w[i];
    return true;
}

std::string TRACKS_BookmarkText(const TRACKS_Bookmark& bookmark)
{
    return "bookmark " + std::to_string(bookmark.row) + (bookmark.name.empty() ? "" : " " + bookmark.name);
}

// Returns an empty string on success, else the first error as "file:line: what is wrong". The set
// is built in a local and copied to *out at the end, so a failed parse leaves the caller's set as
// it was.
std::string TRACKS_Parse(const std::string& text, const std::string& file, TRACKS_Set* out)
{
    TRACKS_Set set;
    std::unordered_map<std::string, int32_t> trackLines;  // a name's line: many tracks are checked in linear time
    std::unordered_map<int32_t, int32_t> bookmarkLines;   // a bookmarked row's line
    bool sawBpm = false, sawRows = false, sawModule = false;
    // Looked for before the text is split, because TRACKS_Words would take a NUL for a blank and
    // hide it. The line number is one more than the newlines ahead of it.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        return file + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + (ptrdiff_t)zero, '\n')) +
               ": a NUL byte: a tracks file is text";
    size_t next = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a UTF-8 mark some editors write first
    for (int32_t number = 1; next < text.size(); number++) {
        size_t end = text.find('\n', next);
        end = end == std::string::npos ? text.size() : end;
        const std::vector<std::string> w = TRACKS_Words(text.substr(next, end - next));
        // One past the text's size when the last line has no newline, which ends the loop all the
        // same.
        next = end + 1;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        // A comment is a whole line whose first word starts with '#'. After a key it is not one:
        // '8 1 step # loud' has too many words and is refused. Comments are not kept in the set,
        // so TRACKS_Write cannot give them back.
        if (w.empty() || w[0][0] == '#')
            continue;
        double value = 0, row = 0;
        if (w[0] == "bpm" || w[0] == "rows-per-beat") {
            // A reference, so that the one check for a repeated line serves both words and marks
            // the right one.
            bool& seen = w[0] == "bpm" ? sawBpm : sawRows;
            const std::string wrong = TRACKS_Tempo(w, &value);
            if (!wrong.empty())
                return where + wrong;
            if (seen)
                return where + w[0] + " is given twice";
            if (sawModule)
                return where + "rows module takes the place of bpm and rows-per-beat";
            if (!set.tracks.empty())
                return where + w[0] + " comes before the first track";
            seen = true;
            (w[0] == "bpm" ? set.bpm : set.rowsPerBeat) = value;
        } else if (w[0] == "rows") {
            if (w.size() != 2 || w[1] != "module")
                return where + "'rows module' keys the tracks on the music's module rows; rows takes nothing else";
            if (sawModule)
                return where + "rows module is given twice";
            if (sawBpm || sawRows)
                return where + "rows module takes the place of bpm and rows-per-beat";
            if (!set.tracks.empty())
                return where + "rows module comes before the first track";
            sawModule = set.moduleRows = true;
        } else if (w[0] == "bookmark") {
            TRACKS_Bookmark bookmark;
            if (!TRACKS_BookmarkOf(w, &bookmark))
                return where + "a bookmark is 'bookmark ROW' and a name if it has one, a row a whole number from 0 to "
                               "2147483647";
            if (bookmark.name.size() > kNameLimit)
                return where + "a bookmark's name is at most " + std::to_string(kNameLimit) + " characters";
            // When the row is there already, emplace changes nothing and returns the existing
            // entry, whose value is the line to name in the message. Track names below work the
            // same way.
            const auto known = bookmarkLines.emplace(bookmark.row, number);
            if (!known.second)
                return where + "row " + std::to_string(bookmark.row) + " is bookmarked already at line " +
                       std::to_string(known.first->second);
            set.bookmarks.push_back(bookmark);
        } else if (w[0] == "track") {
            if (w.size() != 2 || !TRACKS_Name(w[1]))
                return where + "a track is 'track NAME', a name of letters, digits and _ : . - (at most " +
                       std::to_string(kNameLimit) + ")";
            const auto known = trackLines.emplace(w[1], number);
            if (!known.second)
                return where + "track " + w[1] + " is already at line " + std::to_string(known.first->second);
            set.tracks.push_back({w[1], {}});
        } else if (w.size() == 3 && TRACKS_Number(w[0], &row) && TRACKS_Number(w[1], &value)) {
            if (set.tracks.empty())
                return where + "a key before the first track";
            // Checked as a double, before the cast to int32_t, which is undefined for a value out
            // of range. The test is of the number and not of its spelling: '1e2' is row 100.
            if (row < 0 || row > 2147483647.0 || row != floor(row))
                return where + "a row is a whole number from 0 to 2147483647, not " + TRACKS_Quote(w[0]);
            if (fabs(value) >= kFloatLimit)
                return where + "a value is a number within +-3.4e38 (what a float holds), not " + TRACKS_Quote(w[1]);
            int32_t type = 0;
            while (type < 4 && w[2] != TRACKS_names[type])
                type++;
            if (type == 4)
                return where + "unknown type '" + TRACKS_Quote(w[2]) + "' (step, linear, smooth or ramp)";
            std::vector<TRACKS_Key>& keys = set.tracks.back().keys;
            // Equal rows are refused as well as falling ones. The binary searches need the order,
            // and TRACKS_Value divides by the distance between neighbouring rows, which must not
            // be 0.
            if (!keys.empty() && keys.back().row >= (int32_t)row)
                return where + "row " + TRACKS_Quote(w[0]) + " comes after row " + std::to_string(keys.back().row) +
                       ": rows rise within a track";
            keys.push_back({(int32_t)row, (float)value, (TRACKS_Type)type});
        } else {
            return where + "not a line of a tracks file (bpm N, rows-per-beat N, rows module, bookmark ROW, track "
                           "NAME, or ROW VALUE TYPE)";
        }
    }
    // Bookmarks may stand in the file in any order. No two share a row, so the sorted order is the
    // same whatever order they came in.
    std::sort(set.bookmarks.begin(), set.bookmarks.end(),
              [](const TRACKS_Bookmark& a, const TRACKS_Bookmark& b) { return a.row < b.row; });
    *out = set;
    return "";
}

// Numbers written in the fewest digits that read back the same (a float's 1.2 as "1.2", not
// as the "1.20000005" its nine digits would give).
static std::string TRACKS_Format(double value, bool single)
{
    // Tries one digit more each time until the text reads back equal: the float 1.2 fails as "1"
    // and stops at "1.2". Seventeen digits are enough for any double, so the last try always reads
    // back the same.
    char text[64];
    for (int digits = 1; digits <= 17; digits++) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        const double read = strtod(text, NULL);
        if (single ? (float)read == (float)value : read == value)
            break;
    }
    return text;
}

std::string TRACKS_KeyText(const TRACKS_Key& key)
{
    return std::to_string(key.row) + " " + TRACKS_Format(key.value, true) + " " + TRACKS_names[key.type];
}

// The tempo, or the rows module line, goes first because TRACKS_Parse refuses either one after a
// track. The module's own rows are not part of the text; whoever reads it back has to set them
// again.
std::string TRACKS_Write(const TRACKS_Set& set)
{
    std::string text = set.moduleRows ? "rows module\n"
                                      : "bpm " + TRACKS_Format(set.bpm, false) + "\nrows-per-beat " +
                                            TRACKS_Format(set.rowsPerBeat, false) + "\n";
    for (const TRACKS_Bookmark& bookmark : set.bookmarks)
        text += TRACKS_BookmarkText(bookmark) + "\n";
    for (const TRACKS_Track& track : set.tracks) {
        text += "track " + track.name + "\n";
        for (const TRACKS_Key& key : track.keys)
            text += TRACKS_KeyText(key) + "\n";
    }
    return text;
}

// The index of the first key at or after the row, or keys.size() when there is none, which is also
// where a key of that row would be inserted. The row is 64 bits wide so that callers can ask for
// last + 1 when last is 2147483647.
size_t TRACKS_FirstAt(const std::vector<TRACKS_Key>& keys, int64_t row)
{
    return (size_t)(std::lower_bound(keys.begin(), keys.end(), row,
                                     [](const TRACKS_Key& key, int64_t r) { return key.row < r; }) -
                    keys.begin());
}

// The pointer is into the vector, so inserting or deleting a key can make it invalid.
const TRACKS_Key* TRACKS_KeyAt(const std::vector<TRACKS_Key>& keys, int64_t row)
{
    const size_t i = TRACKS_FirstAt(keys, row);
    return i < keys.size() && keys[i].row == row ? &keys[i] : NULL;
}

// Replaces the key at the same row or inserts at its sorted place, so rows stay strictly rising
// without a sort.
void TRACKS_SetKey(std::vector<TRACKS_Key>* keys, const TRACKS_Key& key)
{
    const auto it = keys->begin() + (ptrdiff_t)TRACKS_FirstAt(*keys, key.row);
    if (it != keys->end() && it->row == key.row)
        *it = key;
    else
        keys->insert(it, key);
}

bool TRACKS_DeleteKey(std::vector<TRACKS_Key>* keys, int64_t row)
{
    const auto it = keys->begin() + (ptrdiff_t)TRACKS_FirstAt(*keys, row);
    if (it == keys->end() || it->row != row)
        return false;
    keys->erase(it);
    return true;
}

// The one test of whether a set can count in module rows: it is keyed on them, has a module, and
// the module has rows. The set's shared pointer keeps the result alive, so it must not outlive
// that.
const TRACKS_ModuleRows* TRACKS_ModuleOf(const TRACKS_Set& set)
{
    return set.moduleRows && set.module && !set.module->places.empty() ? set.module.get() : NULL;
}

// The row is fractional: at bpm 120 and 4 rows per beat, 1.5 seconds is 1.5 * 120 / 60 * 4 = row
// 12. A set keyed on a module's rows but without any stays at row 0.
double TRACKS_Row(const TRACKS_Set& set, double seconds)
{
    if (set.moduleRows) {
        const TRACKS_ModuleRows* m = TRACKS_ModuleOf(set);
        return m ? MODULE_RowAt(m->starts.data(), (int32_t)m->places.size(), MODULE_FrameAt(seconds, m->rate)) : 0.0;
    }
    return seconds * set.bpm / 60.0 * set.rowsPerBeat;
}

// A place packs two numbers in one integer, the first times 65536 plus the second, so 196624 reads
// "03:16". The text is empty for a row outside the module and for a set that has no module to
// count by.
std::string TRACKS_PlaceOf(const TRACKS_Set& set, int64_t row)
{
    const TRACKS_ModuleRows* m = TRACKS_ModuleOf(set);
    if (!m || row < 0 || row >= (int64_t)m->places.size())
        return "";
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d", m->places[(size_t)row] / 65536, m->places[(size_t)row] % 65536);
    return text;
}

// The cast drops nothing from a parsed file, since rows-per-beat is admitted only as a whole
// number. Tracks keyed on a module that is not there get 4.
int32_t TRACKS_RowsPerBeat(const TRACKS_Set& set)
{
    if (set.moduleRows)
        return set.module ? set.module->highlight : 4;
    return (int32_t)set.rowsPerBeat;
}

// The earliest float time at which TRACKS_Row reaches the row. A direct calculation comes close
// and the two loops settle the rounding, so that seeking to the returned time shows the row itself
// and not the end of the one before.
double TRACKS_TimeOf(const TRACKS_Set& set, int64_t row)
{
    float time = 0.0f;
    if (set.moduleRows) {
        // A row past the song's end is at its end, where the rows stop counting.
        const TRACKS_ModuleRows* m = TRACKS_ModuleOf(set);
        if (!m || row <= 0)
            return 0.0;
        const int64_t count = (int64_t)m->places.size();
        // starts has one entry more than places, the song's end, so the index count is valid.
        time = (float)((double)m->starts[(size_t)std::min(row, count)] / m->rate);
        // Returns before the loops: rows stop counting at the end, so climbing towards a later row
        // would never finish.
        if (row >= count)
            return time;
    } else {
        // TRACKS_Row at one second is the rows per second: 8 at bpm 120 and 4 rows per beat, which
        // puts row 12 at 1.5 seconds.
        time = (float)((double)row / TRACKS_Row(set, 1.0));
    }
    // Rounding may have left the time just short of the row; step up one float at a time until it
    // is reached.
    while (TRACKS_Row(set, time) < (double)row)
        time = nextafterf(time, INFINITY);
    // Then step down as long as the float before still reaches the row, which makes the result the
    // earliest one. Time 0 is the floor.
    while (time > 0 && TRACKS_Row(set, nextafterf(time, 0)) >= (double)row)
        time = nextafterf(time, 0);
    return time;
}

// Reads the rows of a rendered module: a rate, a highlight, one line for each row with its start
// frame and place, and the end's frame. Starts begin at 0 and rise strictly. A line of another
// kind or out of range fails the whole text, and *out is written only on success.
bool TRACKS_ReadModuleRows(const std::string& text, TRACKS_ModuleRows* out)
{
    TRACKS_ModuleRows rows;
    bool ended = false;
    for (size_t next = 0; next < text.size();) {
        size_t end = text.find('\n', next);
        end = end == std::string::npos ? text.size() : end;
        const std::vector<std::string> w = TRACKS_Words(text.substr(next, end - next));
        next = end + 1;
        std::vector<long long> n;
        for (size_t i = 1; i < w.size(); i++)
            n.push_back(strtoll(w[i].c_str(), NULL, 10));
        if (w.empty() || w[0] == "note" || w[0] == "channels")
            continue;
        if (w[0] == "rate" && n.size() == 1 && n[0] > 0 && n[0] < 1000000)
            rows.rate = (int32_t)n[0];
        else if (w[0] == "highlight" && n.size() == 1 && n[0] > 0 && n[0] <= 64)
            rows.highlight = (int32_t)n[0];
        else if (w[0] == "row" && n.size() == 3 && !ended &&
                 (rows.starts.empty() ? n[0] == 0 : n[0] > rows.starts.back()) && n[1] >= 0 && n[1] < 32768 &&
                 n[2] >= 0 && n[2] < 65536) {
            rows.starts.push_back(n[0]);
            // The limits above make this fit exactly: 32767 * 65536 + 65535 is 2147483647, the
            // largest int32_t.
            rows.places.push_back((int32_t)(n[1] * 65536 + n[2]));
        } else if (w[0] == "end" && n.size() == 1 && !ended && !rows.starts.empty() && n[0] > rows.starts.back()) {
            // The end is a start without a place, so starts is one longer than places.
            // TRACKS_TimeOf reads that last entry as the song's end.
            rows.starts.push_back(n[0]);
            ended = true;
        } else {
            return false;
        }
    }
    // A text cut short before its end line is refused, since its last row would have no length.
    if (!ended)
        return false;
    *out = rows;
    return true;
}

// Holds the first key's value before it and the last one's after it. Between two keys the earlier
// one's type shapes the way: from 0 at row 0 to 1 at row 8, row 2 has t = 0.25 and reads 0 for
// step, 0.25 for linear, 0.15625 for smooth and 0.0625 for ramp.
float TRACKS_Value(const TRACKS_Track& track, double row)
{
    const std::vector<TRACKS_Key>& keys = track.keys;
    if (keys.empty())
        return 0.0f;
    if (!(row > keys.front().row))  // before the first key, and a row that is no number
        return keys.front().value;
    // From here on the row lies strictly between the first and last keys, so there are at least
    // two and keys[i + 1] below exists.
    if (row >= keys.back().row)
        return keys.back().value;
    // A binary search by halving jumps that never passes the row. With keys at 0, 4, 8, 12 and 16
    // and row 13, a step of 5 does not fit, a step of 2 reaches index 2, and a step of 1 reaches
    // index 3, the key at 12.
    size_t i = 0;  // the key at or before the row
    for (size_t step = keys.size(); step > 0; step /= 2)
        while (i + step < keys.size() && keys[i + step].row <= row)
            i += step;
    const TRACKS_Key& a = keys[i];
    const TRACKS_Key& b = keys[i + 1];
    double t = (row - a.row) / (b.row - a.row);
    switch (a.type) {
    case TRACKS_STEP: return a.value;
    case TRACKS_LINEAR: break;
    case TRACKS_SMOOTH: t = t * t * (3.0 - 2.0 * t); break;
    case TRACKS_RAMP: t = t * t; break;
    }
    return (float)(a.value + (b.value - a.value) * t);
}

// Walks the tracks in order; TRACKS_IndexOf is the way to look up many names. The name must not be
// null, and the pointer holds only until the set's tracks change.
const TRACKS_Track* TRACKS_Find(const TRACKS_Set& set, const char* name)
{
    for (const TRACKS_Track& track : set.tracks)
        if (track.name == name)
            return &track;
    return NULL;
}

// Both ends are included, hence the search for last + 1; first must not lie past last.
std::vector<TRACKS_Key> TRACKS_Span(const std::vector<TRACKS_Key>& keys, int64_t first, int64_t last)
{
    return std::vector<TRACKS_Key>(keys.begin() + (ptrdiff_t)TRACKS_FirstAt(keys, first),
                                   keys.begin() + (ptrdiff_t)TRACKS_FirstAt(keys, last + 1));
}

// Puts the keys of with in place of those from first to last, both included. They must be sorted
// and lie within those rows, as nothing is sorted here, and with must not be the same vector as
// *keys.
void TRACKS_ReplaceSpan(std::vector<TRACKS_Key>* keys, int64_t first, int64_t last, const std::vector<TRACKS_Key>& with)
{
    const size_t from = TRACKS_FirstAt(*keys, first), to = TRACKS_FirstAt(*keys, last + 1);
    // Overwrites as many as both have, then inserts or erases the difference, so the keys behind
    // move at most once. Three old keys and five new ones make three copies and one insertion of
    // two.
    const size_t kept = std::min(to - from, with.size());
    std::copy(with.begin(), with.begin() + (ptrdiff_t)kept, keys->begin() + (ptrdiff_t)from);
    if (with.size() > kept)
        keys->insert(keys->begin() + (ptrdiff_t)(from + kept), with.begin() + (ptrdiff_t)kept, with.end());
    else
        keys->erase(keys->begin() + (ptrdiff_t)(from + kept), keys->begin() + (ptrdiff_t)to);
}

// Writes one span as TRACKS_Patch reads it. Without keys it is the head line alone, which empties
// those rows when applied.
std::string TRACKS_SpanText(const std::string& name, int64_t first, int64_t last, const std::vector<TRACKS_Key>& keys)
{
    std::string text = "span " + name + " " + std::to_string(first) + " " + std::to_string(last) + "\n";
    for (const TRACKS_Key& key : keys)
        text += TRACKS_KeyText(key) + "\n";
    return text;
}

// Maps a name to its track's position in set.tracks, the first one if a name came twice. Positions
// stay right while tracks are only appended, as TRACKS_PatchSpan does; after removing or
// reordering tracks, build the index again.
TRACKS_Index TRACKS_IndexOf(const TRACKS_Set& set)
{
    TRACKS_Index index;
    for (size_t i = 0; i < set.tracks.size(); i++)
        index.emplace(set.tracks[i].name, i);
    return index;
}

// One span of a change's text, from its "span" line to the next: its keys in place of the track's.
static std::string TRACKS_PatchSpan(const std::vector<std::vector<std::string>>& lines, size_t from, size_t to,
                                    TRACKS_Set* set, TRACKS_Index* index)
{
    // Everything is checked before the set is touched, so a span that is refused changes nothing.
    const std::vector<std::string>& head = lines[from];
    double first = 0, last = 0;
    if (head.size() != 4 || !TRACKS_Name(head[1]) || !TRACKS_Number(head[2], &first) || !TRACKS_Number(head[3], &last) ||
        first < 0 || last < first || last > 2147483647.0)
        return "a span is 'span NAME FIRST LAST'";
    std::vector<TRACKS_Key> keys;
    for (size_t i = from + 1; i < to; i++) {
        const std::vector<std::string>& w = lines[i];
        double row = 0, value = 0;
        int32_t type = 0;
        while (w.size() == 3 && type < 4 && w[2] != TRACKS_names[type])
            type++;
        // The keys have to rise and stay within the span because TRACKS_ReplaceSpan copies them in
        // as they are.
        if (w.size() != 3 || !TRACKS_Number(w[0], &row) || !TRACKS_Number(w[1], &value) || type == 4 || row < first ||
            row > last || (!keys.empty() && keys.back().row >= row) || fabs(value) >= kFloatLimit)
            return "a key of span " + head[1] + " is not ROW VALUE TYPE within its rows";
        keys.push_back({(int32_t)row, (float)value, (TRACKS_Type)type});
    }
    // For a new name this stores the position the track is about to take, so the push_back must
    // follow at once to keep index and set in step. A known name keeps its position.
    const auto place = index->emplace(head[1], set->tracks.size());
    if (place.second)
        set->tracks.push_back({head[1], {}});
    TRACKS_ReplaceSpan(&set->tracks[place.first->second].keys, (int64_t)first, (int64_t)last, keys);
    return "";
}

// Applies the spans in order and stops at the first that is wrong, returning why. Unlike a failed
// TRACKS_Parse, the spans before it stay applied. The index must be that of the set.
std::string TRACKS_Patch(const std::string& text, TRACKS_Set* set, TRACKS_Index* index)
{
    std::vector<std::vector<std::string>> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(TRACKS_Words(text.substr(at, end - at)));
    }
    for (size_t i = 0; i < lines.size();) {
        // Reached only at the start of a span, so this refuses text ahead of the first one, a
        // blank line included. Lines after a head all belong to it up to the next head, and
        // TRACKS_PatchSpan judges them.
        if (lines[i].empty() || lines[i][0] != "span")
            return "a change starts each span with 'span NAME FIRST LAST'";
        size_t next = i + 1;
        while (next < lines.size() && !(lines[next].size() > 0 && lines[next][0] == "span"))
            next++;
        const std::string why = TRACKS_PatchSpan(lines, i, next, set, index);
        if (!why.empty())
            return why;
        i = next;
    }
    return "";
}
