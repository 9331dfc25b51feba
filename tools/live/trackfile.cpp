#include "trackfile.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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
    TRACKFILE_Changed(t);
    return "";
}

void live::TRACKFILE_Changed(TrackFile* t)
{
    t->text = TRACKS_Write(t->set);
    t->version++;
}

std::string live::TRACKFILE_Save(TrackFile* t)
{
    if (t->path.empty())
        return "the program has no tracks file to save to";
    const std::string part = t->path + ".part";
    FILE* out = fopen(part.c_str(), "w");
    const std::string text = "# Saved by the sync editor.\n" + TRACKS_Write(t->set);
    const bool written = out && fwrite(text.data(), 1, text.size(), out) == text.size();
    if (!out || fclose(out) != 0 || !written || rename(part.c_str(), t->path.c_str()) != 0) {
        unlink(part.c_str());
        return "the tracks could not be saved to " + t->path;
    }
    return "";
}
