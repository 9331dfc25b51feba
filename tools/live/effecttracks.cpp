// What the runner and an effect's process share besides the frame: the tracks given to it (the
// changes since the version it took, or the whole text), and the names it asked for that they lack.
#include <string.h>

#include "effect.h"

uint32_t live::EFFECT_TracksTaken(const Effect& effect)
{
    return effect.memory ? effect.memory->tracksTaken : 0;
}

uint32_t live::EFFECT_TracksGiven(const Effect& effect)
{
    return effect.memory ? effect.memory->tracksVersion : 0;
}

bool live::EFFECT_Tracks(Effect* effect, const std::string& text, uint32_t version, uint32_t base)
{
    if (!effect->memory)
        return true;
    if (text.size() >= sizeof effect->memory->tracks)
        return false;
    memcpy(effect->memory->tracks, text.c_str(), text.size() + 1);
    effect->memory->tracksBase = base;
    effect->memory->tracksVersion = version;
    return true;
}

// Read within the field, a line a name: the effect's process may write anything there.
std::vector<std::string> live::EFFECT_Unknown(const Effect& e)
{
    std::vector<std::string> names;
    if (!e.memory)
        return names;
    const std::string lines(e.memory->unknown, strnlen(e.memory->unknown, sizeof e.memory->unknown));
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
        names.push_back(lines.substr(at, end - at));
    return names;
}
