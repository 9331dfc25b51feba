// The null back-end, to aid porting: the smallest one that builds. It has no screen,
// so a program linked with it reports that the device cannot be created and exits;
// a port fills each call in turn, starting with present. Every hook it leaves out
// takes the core's default, the clock included (milliseconds since the system started).
#include <time.h>

#include "../backend.h"

namespace {

bool Open()
{
    return false;  // true once present shows frames somewhere
}

bool DesktopSize(int32_t* width, int32_t* height)
{
    *width = 640;
    *height = 480;
    return true;
}

bool ShowWindow(const char*, bool)
{
    return false;
}

void Present(const core::SurfaceView&)
{
}

// Input goes to the core as events, one a call: a key, an activation, a close request,
// the pointer's moves.
bool Pump(backend::Event*)
{
    return false;
}

void Wait()
{
    const timespec tenth{0, 100000000};
    nanosleep(&tenth, nullptr);
}

// The core has already printed the box on stderr.
void MessageBox(const char*, const char*, bool)
{
}

}  // namespace

const backend::Driver backend::driver = {
    .open = Open,
    .desktopSize = DesktopSize,
    .showWindow = ShowWindow,
    .present = Present,
    .pump = Pump,
    .wait = Wait,
    .messageBox = MessageBox,
};
