// A program without sync tracks (no SYNC in its fx_add_program): every track reads 0, and
// that is said once.
#include <stdio.h>

#include "fx.h"
#include "fxsync.h"

void SYNC_SetTracks(const char* text)
{
    (void)text;
}

void SYNC_ChangeTracks(const char* change)
{
    (void)change;
}

int32_t SYNC_Unknown(char* out, size_t size)
{
    if (size)
        out[0] = 0;
    return 0;
}

float SYNC_Track(const char* name)
{
    static int32_t said;
    if (!said) {
        said = 1;
        fprintf(stderr, "SYNC_Track(\"%.64s\"): the program has no sync tracks (fx_add_program ... SYNC tracks.txt "
                        "gives it some); every track reads 0\n", name ? name : "");
    }
    return 0.0f;
}
