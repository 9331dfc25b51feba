// The core's policy for whatever a back-end leaves to it, and the rules every back-end
// shares.
#include <time.h>

#include "core.h"

namespace {

// Milliseconds since the system started, wrapping modulo 2^32 as Windows' clocks do.
uint32_t SystemMilliseconds()
{
    timespec now{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &now);
#else
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    const uint64_t ms = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
    return (uint32_t)ms;
}

bool Every(int32_t, int32_t, int32_t) { return true; }
bool Prepared(int32_t, int32_t) { return true; }
int32_t PackedRows(int32_t width) { return width * 4; }
bool Activates() { return true; }
void NoCursor(bool) {}
void Ended(int) {}
void NothingToStart() {}
bool NoSound(int32_t) { return false; }

template <typename Hook>
void Default(Hook& hook, Hook fallback)
{
    if (!hook)
        hook = fallback;
}

backend::Driver Filled()
{
    backend::Driver d = backend::driver;
    Default(d.milliseconds, SystemMilliseconds);
    Default(d.offersMode, Every);
    Default(d.setMode, Prepared);
    Default(d.pitch, PackedRows);
    Default(d.activatesOnShow, Activates);
    Default(d.showCursor, NoCursor);
    Default(d.exited, Ended);
    Default(d.start, NothingToStart);
    Default(d.soundOpen, NoSound);
    d.start();
    return d;
}

core::FaultPlan faultPlan;

}  // namespace

const backend::Driver& core::Backend()
{
    static const backend::Driver filled = Filled();
    return filled;
}

// A desktop offers every size that fits on it at 32 bits per pixel, the surfaces'
// format; a back-end may offer fewer.
bool core::OffersMode(int32_t width, int32_t height, int32_t bpp)
{
    int32_t desktopWidth, desktopHeight;
    return bpp == 32 && Backend().desktopSize(&desktopWidth, &desktopHeight) && width <= desktopWidth &&
           height <= desktopHeight && Backend().offersMode(width, height, bpp);
}

core::Placement core::Fit(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth, int32_t pictureHeight)
{
    int32_t scale = 1;
    if (pictureWidth > 0 && pictureHeight > 0) {
        const int32_t across = screenWidth / pictureWidth, down = screenHeight / pictureHeight;
        scale = across < down ? across : down;
        scale = scale > 1 ? scale : 1;
    }
    const int32_t width = pictureWidth * scale, height = pictureHeight * scale;
    return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

void core::SetFaultPlan(FaultPlan plan)
{
    faultPlan = plan;
}

// The back-end's start may plan faults, so it has run before the first point is asked.
HRESULT core::Fault(FaultPoint point)
{
    Backend();
    return faultPlan ? faultPlan(point) : DD_OK;
}
