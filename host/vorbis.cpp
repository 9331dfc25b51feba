// The Ogg Vorbis decoder's own code, compiled once: it depends on nothing of a program.
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

#include "vorbis.h"

#include <string.h>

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

uint64_t VORBIS_SeekTo(stb_vorbis* stream, uint64_t frame)
{
    const uint64_t length = stb_vorbis_stream_length_in_samples(stream);
    const uint64_t to = frame < length ? frame : length;
    stb_vorbis_seek(stream, (unsigned int)to);
    return to;
}

void VORBIS_ReadAt(VORBIS_Cursor* cursor, uint64_t first, int16_t* frames, int32_t count)
{
    if (!frames || count <= 0)
        return;
    memset(frames, 0, (size_t)count * 4);
    if (!cursor->stream)
        return;
    if (first != cursor->next && (first > 0xFFFFFFFFu || !stb_vorbis_seek(cursor->stream, (unsigned int)first))) {
        cursor->next = UINT64_MAX;  // past the end: silence until a seek back
        return;
    }
    VORBIS_Read(cursor->stream, frames, count);
    cursor->next = first + (uint64_t)count;
}
