// A program whose music is no tracker module (an Ogg file, or none): no rows and no notes,
// said once each when the effect asks.
#include <stdio.h>

#include <memory>

#include "fxsync.h"
#include "tracks.h"

float SYNC_Row(void)
{
    static int said;
    if (!said) {
        said = 1;
        fprintf(stderr, "SYNC_Row: the program's music is no tracker module (fx_add_program ... MUSIC song.xm "
                        "has rows); it reads 0\n");
    }
    return 0.0f;
}

float SYNC_Hit(int channel)
{
    static int said;
    if (!said) {
        said = 1;
        fprintf(stderr, "SYNC_Hit(%d): the program's music is no tracker module (fx_add_program ... MUSIC song.xm "
                        "has notes); every channel reads 1000000\n", channel);
    }
    return 1000000.0f;
}

std::shared_ptr<const TRACKS_ModuleRows> MODULE_TrackRows(void)
{
    return nullptr;
}
