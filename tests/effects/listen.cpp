// A test effect for a program with music on the SDL2 back-end and its disk audio driver:
// one line a frame to $FXLISTEN_LOG, the frame's time and how many bytes of sound the
// driver had written out ($SDL_DISKAUDIOFILE's size) when the frame began.
#include <sys/stat.h>

#include "fxeffect.h"

static FILE* listenLog;

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    const char* path = getenv("FXLISTEN_LOG");
    listenLog = path ? fopen(path, "w") : NULL;
    return 1;
}

void FFX_Render(void* frameBuffer, float seconds)
{
    struct stat played;
    const char* path = getenv("SDL_DISKAUDIOFILE");
    if (listenLog && path && stat(path, &played) == 0) {
        fprintf(listenLog, "%.6f %lld\n", (double)seconds, (long long)played.st_size);
        fflush(listenLog);
    }
    memset(frameBuffer, 0x40, (size_t)FX_WIDTH * FX_HEIGHT * 4);
}

void FFX_Close(void)
{
    if (listenLog)
        fclose(listenLog);
}
