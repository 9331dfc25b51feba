#include "trackfile.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "staged.h"

std::string live::TRACKFILE_Poll(TrackFile* t)
{
    struct stat st;
    if (t->path.empty() || stat(t->path.c_str(), &st) != 0)
        return "";
    // The time alone can miss a save: it moves in the kernel's ticks, not in nanoseconds.
    const int64_t stamp = ((int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec) ^ ((int64_t)st.st_ino << 20) ^
                          (int64_t)st.st_size;
    if (stamp == t->stamp)
        return "";
    t->stamp = stamp;
    std::ifstream in(t->path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TRACKS_Set set;
    const std::string why = TRACKS_Parse(text.str(), t->path.substr(t->path.rfind('/') + 1), &set);
    if (!why.empty())
        return t->wrong = why + "; the tracks before it stay";
    t->wrong.clear();
    t->set = set;
    t->layout++;
    TRACKFILE_Changed(t);
    return "";
}

void live::TRACKFILE_Changed(TrackFile* t)
{
    t->text = TRACKS_Write(t->set);
    t->version++;
}

// Written as the captures are: unnamed until whole, a linked file's target written, no
// temporary name to follow or to leave behind.
std::string live::TRACKFILE_Save(TrackFile* t)
{
    if (t->path.empty())
        return "the program has no tracks file to save to";
    const std::string text = "# Saved by the sync editor.\n" + TRACKS_Write(t->set);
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
    return why.empty() ? "" : "the tracks could not be saved: " + why;
}
