// The Ogg Vorbis decoder's own code, compiled once: it depends on nothing of a program.
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>
