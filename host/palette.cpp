// The 256-entry colour table of the palettised mode.
#include <string.h>

#include "fx.h"

uint32_t PAL_entries[256];

// A null table loads the grey ramp, black at 0 to white at 255.
void PAL_Init(const uint32_t* table)
{
    if (table) {
        memcpy(PAL_entries, table, sizeof PAL_entries);
        return;
    }
    for (uint32_t i = 0; i < 256; i++)
        PAL_entries[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
}

// Components are combined unmasked; callers keep them, and the index, in 0..255.
void PAL_SetEntry(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    PAL_entries[index] = 0xFF000000u | ((uint32_t)red << 16) | ((uint32_t)green << 8) | (uint32_t)blue;
}
