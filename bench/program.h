// What each program's benchmark module offers fxbench. Every program is its own
// module with its own host, effect and headless platform, so that several programs
// can be measured in one process.
#ifndef BENCH_PROGRAM_H
#define BENCH_PROGRAM_H

#include <stdint.h>

struct FxBenchProgram {
    int (*start)(void);             // WinMain up to its first frame: 1 when the host is up
    void (*render)(float seconds);  // FFX_Render into the frame buffer
    void (*expand)(void);           // WIN_Expand8 of the frame buffer (palettised programs)
    void (*blit)(void);             // WIN_Blit
    void (*frame)(uint32_t ms);     // the host's own loop pass with the clock at ms
};

#define FXB_ENTRY "FXB_Program"
typedef const FxBenchProgram* (*FxBenchEntry)(void);

#endif
