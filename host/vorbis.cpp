// The Ogg Vorbis decoder's own code, compiled once: it depends on nothing of a program.
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

#include "vorbis.h"

int32_t VORBIS_Read(stb_vorbis* stream, int16_t* frames, int32_t count)
{
    int32_t have = 0;
    while (have < count) {
        const int got = stb_vorbis_get_samples_short_interleaved(stream, 2, frames + have * 2, (count - have) * 2);
        if (got <= 0)
            break;
        have += got;
    }
    return have;
}
