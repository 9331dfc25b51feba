// What the core's own files share and nobody else sees: the back-end's driver with
// every hook filled, the mode policy, and the device context behind the text calls.
// The record for tests and tools is record.h's; fault points are faults.h's.
#ifndef FXPLATFORM_CORE_H
#define FXPLATFORM_CORE_H

#include "backend.h"
#include "faults.h"
#include "record.h"

namespace core {

// backend::driver with the core's defaults in place of the hooks it leaves null.
const backend::Driver& Backend();

// Whether the screen offers a mode: the core's policy, narrowed by the back-end's hook.
bool OffersMode(int32_t width, int32_t height, int32_t bpp);

// The mode the device has set, if it has set one: the screen's size from then on (ddraw.cpp).
bool DisplayMode(int32_t* width, int32_t* height);

// Every surface lost, as when leaving exclusive mode (ddraw.cpp).
void SurfacesLost();

}  // namespace core

// A device context: text drawn onto a surface with the font (font.cpp).
struct HDC__ {
    core::SurfaceView target;
    int bkMode;
    COLORREF textColour;
};

#endif
