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

// Up to `count` stereo frames from where the stream is; fewer only at its end (vorbis.cpp).
int32_t VORBIS_Read(stb_vorbis* stream, int16_t* frames, int32_t count);
// A decoder over the music, or null (the reason in *error) when it cannot be read (music.cpp).
stb_vorbis* VORBIS_OpenMusic(int* error);

#endif
