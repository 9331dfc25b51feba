// A test effect for a program with music on the SDL2 back-end and its disk audio driver:
// one line a frame to $FXLISTEN_LOG, the frame's time and how many bytes of sound the
// driver had written out ($SDL_DISKAUDIOFILE's size) when the frame began.
// $FXLISTEN_STALL "AT SECONDS": the first frame at or after AT takes SECONDS more.
#include <sys/stat.h>

#include <windows.h>

#include "fxeffect.h"

static FILE* listenLog;
static float stallAt = -1.0f, stallSeconds;

int32_t FFX_Init(void* frameBuffer)
{
    (void)frameBuffer;
    const char* path = getenv("FXLISTEN_LOG");
    listenLog = path ? fopen(path, "w") : NULL;
    const char* stall = getenv("FXLISTEN_STALL");
    if (stall && sscanf(stall, "%f %f", &stallAt, &stallSeconds) != 2)
        stallAt = -1.0f;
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
    if (stallAt >= 0.0f && seconds >= stallAt) {
        stallAt = -1.0f;
        Sleep((DWORD)(stallSeconds * 1000.0f));
    }
}

void FFX_Close(void)
{
    if (listenLog)
        fclose(listenLog);
}
