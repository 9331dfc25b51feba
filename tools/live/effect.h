// The effect's process. The effect runs in a process of its own, forked from the runner,
// so that a crash, an abort or a frame that never ends costs that process and never the
// window. It draws into memory both processes share; the runner asks for one frame at a
// time and waits at most the frame limit for the answer.
#ifndef TOOLS_LIVE_EFFECT_H
#define TOOLS_LIVE_EFFECT_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "fx.h"

namespace live {

const size_t kFrameBytes = (size_t)FX_WIDTH * FX_HEIGHT * FX_DEPTH / 8;

// What both processes see.
struct Shared {
    uint32_t palette[256];  // the effect's palette after each answer (palettised mode)
    char why[256];          // why the module could not be loaded
    alignas(16) uint8_t frame[kFrameBytes];
};

// One process of the effect, with its own memory, so that two can draw at once.
struct Effect {
    pid_t pid = -1;
    int requests = -1, answers = -1;
    Shared* memory = nullptr;
    std::string module;     // what it loads when first asked
    double frameLimit = 1;  // seconds a frame may take; FFX_Init and FFX_Close get ten times as long
};

// A process for the module, waiting for its first request (it loads the module only then,
// so one can be forked ahead). False, with the reason, when there is none.
bool EFFECT_Fork(Effect* effect, const std::string& module, double frameLimit, std::string* why);
// FFX_Init in a process (spare, when it has one, else a new one). False, with the reason,
// when the module does not load, refuses, crashes or hangs; nothing of it is left then.
bool EFFECT_Start(Effect* effect, Effect* spare, const std::string& module, double frameLimit, std::string* why);
// One frame at that time, drawn into effect->memory. False, with the reason, when the
// process is gone or too slow; it is then gone for good.
bool EFFECT_Render(Effect* effect, float seconds, std::string* why);
// FFX_Close, then the process is gone.
void EFFECT_Stop(Effect* effect);
// The process ended at once, without FFX_Close.
void EFFECT_Kill(Effect* effect);

}  // namespace live

#endif
