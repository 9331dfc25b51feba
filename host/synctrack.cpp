// SYNC_Track: the program's sync tracks (fx_add_program ... SYNC) at the frame time, from
// the text the build put in the program (FX_syncText), or the text the live runner hands
// over (SYNC_SetTracks) and its changes (SYNC_ChangeTracks). A name it has no track of reads
// 0, said once; so is a name no tracks file can hold. Tracks keyed on a module's rows take
// their times from the module the build rendered.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fx.h"
#include "fxsync.h"
#include "tracks.h"

extern "C" const char FX_syncFile[];
extern "C" const char FX_syncText[];

static TRACKS_Set SYNC_tracks;
static TRACKS_Index SYNC_index;  // a name is found at once however many tracks there are
static int32_t SYNC_read;
static std::vector<std::string> SYNC_unknown;  // the names said already (the first 64)
// A name is said back whole up to the file's limit; one past it, a character past it.
static const size_t kNameShown = 256;

void SYNC_SetTracks(const char* text)
{
    TRACKS_Set set;
    if (TRACKS_Parse(text, FX_syncFile, &set).empty()) {
        set.module = MODULE_TrackRows();
        SYNC_tracks = set;
        SYNC_index = TRACKS_IndexOf(SYNC_tracks);
    }
    SYNC_read = 1;
}

void SYNC_ChangeTracks(const char* change)
{
    if (!SYNC_read)
        SYNC_SetTracks(FX_syncText);
    TRACKS_Patch(change, &SYNC_tracks, &SYNC_index);
}

float SYNC_Track(const char* name)
{
    if (!SYNC_read)
        SYNC_SetTracks(FX_syncText);
    if (!name)
        return 0.0f;
    const std::string shown(name, strnlen(name, kNameShown));
    const auto track = SYNC_index.find(shown);
    if (track != SYNC_index.end())
        return TRACKS_Value(SYNC_tracks.tracks[track->second], TRACKS_Row(SYNC_tracks, FX_frameTime));
    bool said = false;
    for (const std::string& known : SYNC_unknown)
        said = said || known == shown;
    if (!said && SYNC_unknown.size() < 64) {
        SYNC_unknown.push_back(shown);
        const std::string wrong = TRACKS_NameWrong(shown);
        if (!wrong.empty())
            fprintf(stderr, "SYNC_Track: '%.64s%s' can be no track of a tracks file (%s); it reads 0\n", shown.c_str(),
                    shown.size() > 64 ? "..." : "", wrong.c_str());
        else
            fprintf(stderr, "SYNC_Track: no track '%s'%s%s; it reads 0\n", shown.c_str(), FX_syncFile[0] ? " in " : "",
                    FX_syncFile[0] ? FX_syncFile : " (the program has no SYNC file)");
    }
    return 0.0f;
}

int32_t SYNC_Unknown(char* out, size_t size)
{
    std::string lines;
    for (const std::string& name : SYNC_unknown)
        lines += name + "\n";
    snprintf(out, size, "%s", lines.c_str());
    return (int32_t)SYNC_unknown.size();
}
