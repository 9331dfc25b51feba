#include "trackfile.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "now.h"
#include "staged.h"
#include "tracktext.h"

namespace {

// The changes kept for the effect's processes: one a little behind takes what it missed; one
// further behind, the whole text.
const size_t kChangeBytes = 1 << 20;

// The folder and name of the file and, when it is a link, of its target: writes reach the target.
void Watch(live::TrackFile* t)
{
    t->watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    char* target = realpath(t->path.c_str(), nullptr);
    t->target = target ? target : t->path;
    free(target);
    for (const std::string& path : {t->path, t->target}) {
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const uint32_t kinds = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;
        const int folder = t->watch < 0 ? -1 : inotify_add_watch(t->watch, dir.c_str(), kinds);
        if (folder >= 0)
            t->names.push_back({folder, path.substr(slash == std::string::npos ? 0 : slash + 1)});
    }
}

// A write (a truncation too) marks the file as being written; its close, or a file moved or
// linked into its place, as whole and to be read. Whether anything happened to it.
bool TakeWrites(live::TrackFile* t)
{
    alignas(inotify_event) char events[4096];
    ssize_t n;
    bool touched = false;
    while (t->watch >= 0 && (n = read(t->watch, events, sizeof events)) > 0)
        for (char* p = events; p < events + n; p += sizeof(inotify_event) + ((inotify_event*)p)->len) {
            const inotify_event* e = (const inotify_event*)p;
            for (size_t i = 0; i < t->names.size(); i++)
                if (e->len && e->wd == t->names[i].first && t->names[i].second == e->name) {
                    t->writing = (e->mask & IN_MODIFY) != 0;
                    t->closed = t->closed || !t->writing;
                    t->linkChanged = t->linkChanged || (i == 0 && (e->mask & (IN_CREATE | IN_MOVED_TO)));
                    touched = true;
                }
        }
    return touched;
}

// A link pointed at another file since it was watched: the new one is watched (and read).
void FollowTheLink(live::TrackFile* t)
{
    t->linkChanged = false;
    char* now = realpath(t->path.c_str(), nullptr);
    const bool moved = now && t->target != now;
    free(now);
    if (!moved)
        return;
    close(t->watch);
    t->names.clear();
    Watch(t);
    t->closed = true;
}

// The file's text, read whole between two looks that saw no write; false when it was written
// to meanwhile (it is read again once it is closed).
bool ReadWhole(live::TrackFile* t, int64_t stamp, std::string* text)
{
    std::ifstream in(t->path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    *text = read.str();
    return !TakeWrites(t) && live::FileStamp(t->path) == stamp;
}

std::string FileName(const live::TrackFile& t)
{
    return t.path.substr(t.path.rfind('/') + 1);
}

// A file emptied after it had tracks is most often a writer between its truncation and its
// write (a shell's '>' run twice): its tracks stay, said, until it has content again or a
// second has passed. True while held (looked at again at each poll); said once.
bool HeldEmpty(live::TrackFile* t, const std::string& text, std::string* said)
{
    const bool empty = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!empty || t->source.find_first_not_of(" \t\r\n") == std::string::npos) {
        t->emptySince = -1;
        return false;
    }
    const double now = live::Now();
    if (t->emptySince < 0) {
        t->emptySince = now;
        *said = t->wrong = FileName(*t) + " is empty: its tracks stay for a second, for its writer to fill it";
        return true;
    }
    if (now - t->emptySince < 1)
        return true;
    t->emptySince = -1;
    return false;
}

// The warning of a file changed on disk while the window has changes of its own.
std::string ChangedOnDisk(live::TrackFile* t)
{
    return t->warning = FileName(*t) + " changed on disk while the tracks were edited here: Ctrl-S writes these "
                                       "into it, Ctrl-R takes the file's";
}

}  // namespace

std::string live::TRACKFILE_Poll(TrackFile* t)
{
    if (t->path.empty())
        return "";
    if (t->watch < 0 && t->names.empty())
        Watch(t);
    TakeWrites(t);
    if (t->linkChanged)
        FollowTheLink(t);
    // Once watched, a changed file is read only after a close or a move: a writer's truncation
    // shows in the file a moment before it is told.
    const int64_t stamp = FileStamp(t->path);
    std::string text;
    if (t->writing || stamp == -1 || (stamp == t->stamp && t->emptySince < 0) ||
        (t->watch >= 0 && t->stamp != -1 && !t->closed) || !ReadWhole(t, stamp, &text))
        return "";
    std::string held;
    if (HeldEmpty(t, text, &held))
        return held;
    t->stamp = stamp;
    t->closed = false;
    TRACKS_Set set;
    const std::string why = TRACKS_Parse(text, FileName(*t), &set);
    if (!why.empty())
        return t->wrong = why + "; the tracks before it stay";
    t->wrong.clear();
    t->source = text;
    if (t->edited)
        return ChangedOnDisk(t);
    set.module = t->module;
    t->set = set;
    t->layout++;
    t->unsaved = 0;
    TRACKFILE_Replaced(t);
    return "";
}

std::string live::TRACKFILE_Reload(TrackFile* t)
{
    if (t->path.empty())
        return "the program has no tracks file";
    const bool edited = t->edited;
    t->edited = false;
    t->stamp = -1;
    t->writing = false;
    const std::string said = TRACKFILE_Poll(t);
    if (t->stamp == -1 || !t->wrong.empty())
        t->edited = edited;  // the window's keys stay, and stay unsaved
    else
        t->warning.clear();
    return t->stamp == -1 && said.empty() ? "could not read " + t->path : said;
}

std::string live::TRACKFILE_LoadModuleRows(TrackFile* t)
{
    const int64_t stamp = t->modulePath.empty() ? -1 : FileStamp(t->modulePath);
    if (stamp == t->moduleStamp)
        return "";
    t->moduleStamp = stamp;
    std::ifstream in(t->modulePath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TRACKS_ModuleRows rows;
    if (!in || !TRACKS_ReadModuleRows(text.str(), &rows))
        return t->modulePath + " is not the module's rows as the build renders them (build the program again)";
    t->set.module = t->module = std::make_shared<const TRACKS_ModuleRows>(rows);
    return "";
}

void live::TRACKFILE_Changed(TrackFile* t, const std::string& change)
{
    t->version++;
    t->unsaved++;
    t->changes.push_back({t->version, change});
    t->changeBytes += change.size();
    while (t->changeBytes > kChangeBytes) {
        t->changeBytes -= t->changes.front().second.size();
        t->changes.pop_front();
    }
}

void live::TRACKFILE_Replaced(TrackFile* t)
{
    t->version++;
    t->changes.clear();
    t->changeBytes = 0;
}

const std::string& live::TRACKFILE_Text(TrackFile* t)
{
    if (t->textVersion != t->version) {
        t->text = TRACKS_Write(t->set);
        t->textVersion = t->version;
    }
    return t->text;
}

std::string live::TRACKFILE_Since(TrackFile* t, uint32_t have, uint32_t* base)
{
    *base = 0;
    if (have == 0 || t->changes.empty() || have + 1 < t->changes.front().first || have >= t->version)
        return TRACKFILE_Text(t);
    // The versions kept follow one another: what followed `have` starts at its place.
    std::string since;
    for (size_t i = have + 1 - t->changes.front().first; i < t->changes.size(); i++)
        since += t->changes[i].second;
    *base = have;
    return since;
}

// Written as the captures are: unnamed until whole, a linked file's target written, no
// temporary name to follow or to leave behind; only its key lines changed.
std::string live::TRACKFILE_Save(TrackFile* t, std::string* note)
{
    if (t->path.empty())
        return "the program has no tracks file to save to";
    // Changed on disk since it was read (and not yet seen, as a file still being written or a
    // link pointed elsewhere is not): its text is taken, and the next save writes into it.
    TakeWrites(t);
    if (t->linkChanged)
        FollowTheLink(t);
    const int64_t stamp = FileStamp(t->path);
    std::string newer;
    if (stamp != -1 && t->stamp != -1 && stamp != t->stamp) {
        if (t->writing || !ReadWhole(t, stamp, &newer))
            return FileName(*t) + " is being written by another program: nothing was saved";
        TRACKS_Set read;
        if (TRACKS_Parse(newer, FileName(*t), &read).empty())
            t->source = newer;  // (a wrong file is written over by the set, as a save mends it)
        t->stamp = stamp;
        t->closed = false;
        return ChangedOnDisk(t);
    }
    const std::string text =
        t->source.empty() ? "# Saved by the sync editor.\n" + TRACKS_Write(t->set) : TRACKTEXT_Write(t->source, t->set);
    StagedFiles staged;
    std::string why;
    const int fd = staged.Create(t->path, &why);
    for (size_t at = 0; fd >= 0 && why.empty() && at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n > 0)
            at += (size_t)n;
        else if (n < 0 && errno != EINTR)
            why = WriteFailure(t->path, strerror(errno));
    }
    if (why.empty())
        why = staged.Commit();
    if (!why.empty())
        return "the tracks could not be saved: " + why;
    for (const std::string& said : staged.Notes())
        *note += (note->empty() ? "" : "; ") + said;
    t->source = text;
    t->stamp = FileStamp(t->path);  // this save is not a change to read back
    t->edited = false;
    t->unsaved = 0;
    t->warning.clear();
    return "";
}
