// The multimedia clock, for systems that have no Win32.
#ifndef FXPLATFORM_MMSYSTEM_H
#define FXPLATFORM_MMSYSTEM_H

#include <windows.h>

DWORD WINAPI timeGetTime(void);

#endif
