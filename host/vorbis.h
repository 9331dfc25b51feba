// The Ogg Vorbis decoder (stb_vorbis, compiled once in vorbis.cpp) and the program's
// music as the build embedded it (musicdata.h).
#ifndef FX_VORBIS_H
#define FX_VORBIS_H

#include <stdint.h>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

extern "C" const unsigned char FX_music[];
extern "C" const uint32_t FX_musicSize;
extern "C" const int FX_musicLoops;  // fx_add_program's LOOP: the music starts again at its end

// Up to `count` stereo frames from where the stream is; fewer only at its end (vorbis.cpp).
int32_t VORBIS_Read(stb_vorbis* stream, int16_t* frames, int32_t count);
// To that frame of the stream, or to its end when past it (reads then give nothing): where it is.
uint64_t VORBIS_SeekTo(stb_vorbis* stream, uint64_t frame);

// A decoder read span after span, for what records the music: `next` is the frame it gives
// next (0 for a stream just opened).
typedef struct VORBIS_Cursor {
    stb_vorbis* stream;  // null: silence
    uint64_t next;
} VORBIS_Cursor;
// `count` stereo frames from frame `first` on, silence where there is no music.
void VORBIS_ReadAt(VORBIS_Cursor* cursor, uint64_t first, int16_t* frames, int32_t count);

// A decoder over the music, or null (the reason in *error) when it cannot be read (music.cpp).
stb_vorbis* VORBIS_OpenMusic(int* error);

#endif
