// The decoder's own code, and its one use of the embedded music.
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

#include "vorbis.h"

stb_vorbis* VORBIS_OpenMusic(int* error)
{
    return stb_vorbis_open_memory(FX_music, (int)FX_musicSize, error, NULL);
}
