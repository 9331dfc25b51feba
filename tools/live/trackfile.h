// The live runner's sync tracks: the program's tracks file, read again each time it is
// saved (no build needed), and the set the effect reads, with a version that the effect's
// processes compare with theirs. What the editor connection changes goes through here too.
#ifndef TOOLS_LIVE_TRACKFILE_H
#define TOOLS_LIVE_TRACKFILE_H

#include <stdint.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tracks.h"

namespace live {

struct TrackFile {
    std::string path;      // the tracks file; "" for none
    int64_t stamp = -1;    // its modification time, inode and size when last read
    TRACKS_Set set;        // the last good tracks
    std::string modulePath;  // the music's module rows as the build renders them; "" for none
    int64_t moduleStamp = -1;
    std::shared_ptr<const TRACKS_ModuleRows> module;  // those rows, for tracks keyed on them
    std::string source;    // the file's text as last read: a save changes only its key lines
    uint32_t version = 0;  // 0 until the runner has tracks of its own to give
    std::string text;      // the set's text form (TRACKFILE_Text), made for this version:
    uint32_t textVersion = 0;
    // The changes that made the last versions, each with the version it made (TRACKS_Patch's
    // text): an effect's process that has a version among them is given what followed it.
    std::deque<std::pair<uint32_t, std::string>> changes;
    size_t changeBytes = 0;
    uint32_t layout = 0;   // changes when the tracks are read from the file: names and order may differ
    std::string wrong;     // what is wrong in the file as last read; "" when it was read
    uint32_t tooMany = 0;  // the version said to be too many for the effect's process
    int watch = -1;        // what is written to the file (and to its target, when it is a link)
    std::vector<std::pair<int, std::string>> names;  // each watched folder and the file's name in it
    std::string target;    // the file a link points to, as watched (the link may be pointed elsewhere)
    bool linkChanged = false;  // something was put at the file's own name: its target is looked at again
    bool writing = false;  // written to and not closed yet: not read until it is
    bool closed = false;   // closed after writing, or moved into place, since it was last read
    bool edited = false;   // changed in the window since it was read or saved: a newer file waits
    uint32_t unsaved = 0;  // the changes since then
    std::string warning;   // "changed on disk" as last said, until a save or a read answers it
    double emptySince = -1;  // the file was found emptied then (Now): its tracks are held a second
};

// Reads the file again if it changed, once it is closed after writing or moved into place
// (never between a writer's truncation and its write; an emptied file's tracks are held for a
// second, for a writer that truncated it in one open and writes it in another): what to say ("" for nothing; "sync.txt:3: ..." when it
// is wrong, the last good tracks staying, and in tracks->wrong until a good read). While the tracks are
// edited in the window, a newer file is said and waits: a save writes the window's keys into its
// text, a reload takes it.
std::string TRACKFILE_Poll(TrackFile* tracks);
// Reads the file now, whatever was changed here: "" or why not (the tracks then stay).
std::string TRACKFILE_Reload(TrackFile* tracks);
// The music's module rows read again when the build has rendered them again (at the start,
// and after each build): "", or why they cannot be read (the rows before them stay).
std::string TRACKFILE_LoadModuleRows(TrackFile* tracks);
// The set changed here (by the editing or the sync editor), as the change says (TRACKS_Patch's
// text): a new version for the effect, at a cost that grows with the change, not the set.
void TRACKFILE_Changed(TrackFile* tracks, const std::string& change);
// The set is another (read from the file): a new version that the effect takes whole.
void TRACKFILE_Replaced(TrackFile* tracks);
// The set's text form, made once for each version.
const std::string& TRACKFILE_Text(TrackFile* tracks);
// What an effect's process that has version `have` is given for the present one: the changes
// since (*base = have) when they are kept and few, else the whole text (*base = 0).
std::string TRACKFILE_Since(TrackFile* tracks, uint32_t have, uint32_t* base);
// Writes the set to the file, whole or not at all, changing only key lines of the text it
// was read from, the file kept as its owner left it (its mode, owner, links); "" or why not.
// A file changed on disk since it was read is not written over unseen: its text is taken and
// that is said, and the next save writes the set into it. *note says what was done besides.
std::string TRACKFILE_Save(TrackFile* tracks, std::string* note);

}  // namespace live

#endif
