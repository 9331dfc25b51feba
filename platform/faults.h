// Failures on purpose, for tests: the points where the core may fail a call, and the
// plan that says which calls fail. Only the core and the headless back-end see this.
#ifndef FXPLATFORM_FAULTS_H
#define FXPLATFORM_FAULTS_H

#include <ddraw.h>
#include <windows.h>

enum class FaultPoint {
    RegisterClass,
    CreateWindow,
    DirectDrawCreate,
    SetCooperativeLevel,
    SetDisplayMode,
    CreateSurface,
    GetAttachedSurface,
    Lock,
    GetDC,
    Flip,
    GetMessage,
    WaveOutOpen,
    WaveOutWrite,
    Count
};

namespace core {

// The plan answers each call at a point: DD_OK lets it succeed, anything else is the
// failure (a plain one for the Win32 points). Without a plan nothing fails.
using FaultPlan = HRESULT (*)(FaultPoint point);
void SetFaultPlan(FaultPlan plan);
HRESULT Fault(FaultPoint point);

}  // namespace core

#endif
