// Linked into a program: a crash is said in one line with its place before it ends
// ("plasma: crashed: SIGSEGV in FFX_Render, plasma.cpp:18"), never as a bare signal.
#include "crash.h"

[[maybe_unused]] static const bool caught = (CRASH_Catch(CRASH_ReportAndExit), true);
