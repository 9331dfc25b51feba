// Crash reports: a fatal signal said as one line with its place in the program's own code,
// "SIGSEGV in FFX_Render, plasma.cpp:18", and a fault on the page after a guarded frame
// buffer as "wrote past the end of the frame buffer in FFX_Render, plasma.cpp:18". The place
// is the first frame of the stack outside the system's libraries, read from the debug
// information of its executable or module by binutils' addr2line (a process of its own,
// started from the handler); without addr2line or debug information the line says less.
#ifndef TOOLS_CRASH_H
#define TOOLS_CRASH_H

#include <stddef.h>

// Given the signal, whether it was a fault past the frame buffer, and the line (no line feed),
// from inside the handler: async-signal-safe calls only. When it returns, the signal ends
// the process as it would have.
typedef void (*CrashReport)(int signal, bool pastFrame, const char* line);

// Called first in the handler, before the place is looked up (which takes a while).
typedef void (*CrashStart)(int signal);

// Handles SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on a stack of its own from now on.
void CRASH_Catch(CrashReport report, CrashStart start = nullptr);

// A zero-filled buffer of that many bytes whose end touches an inaccessible page (to within
// the 16 bytes its start is aligned to); nullptr without memory. Never freed.
void* CRASH_GuardedBuffer(size_t bytes);

// Marks the inaccessible pages after a frame buffer made elsewhere.
void CRASH_Guard(const void* begin, size_t bytes);

// "SIGSEGV", "SIGABRT", ... "a signal" for the others.
const char* CRASH_SignalName(int signal);

// The report most tools give: "PROGRAM: crashed: SIGSEGV in ..." or "PROGRAM: wrote past
// ..." on stderr, then exit status 128 + signal (as a shell reports a signal, without its
// "Segmentation fault").
void CRASH_ReportAndExit(int signal, bool pastFrame, const char* line);

#endif
