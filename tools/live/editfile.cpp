// The editing and the tracks file: saving, reading it again, and the names the effect asked
// for that it lacks.
#include "edit.h"

// Names keep the order they were asked in, and one asked for twice is listed twice.
std::vector<std::string> live::EDIT_Missing(const TRACKS_Set& set, const std::vector<std::string>& asked)
{
    std::vector<std::string> missing;
    for (const std::string& name : asked)
        if (!TRACKS_Find(set, name.c_str()))
            missing.push_back(name);
    return missing;
}

std::string live::EDIT_Save(const EditPlace& at)
{
    std::string note;
    const std::string why = TRACKFILE_Save(at.tracks, &note);
    return !why.empty() ? why : "saved the tracks to " + at.tracks->path + (note.empty() ? "" : " (" + note + ")");
}

std::string live::EDIT_Reload(Edit* e, const EditPlace& at)
{
    const uint32_t unsaved = at.tracks->edited ? at.tracks->unsaved : 0;
    // With unsaved changes the first call only warns and notes that it did; the second gets past
    // here and reads the file.
    if (unsaved > 0 && !e->reloadAsked) {
        e->reloadAsked = true;
        return "Ctrl-R again drops " + std::to_string(unsaved) + " unsaved change" + (unsaved == 1 ? "" : "s");
    }
    // Cleared before the reload, so that even after a failed one the next unsaved changes are
    // warned about again.
    e->reloadAsked = false;
    const std::string why = TRACKFILE_Reload(at.tracks);
    e->typed.clear();
    return why.empty() ? "the tracks are " + at.tracks->path + "'s again" : why;
}
