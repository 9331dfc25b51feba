// One registry round trip with the compositor: does it list a wl_seat among its globals?
#include "wayland.h"

#if FX_WAYLAND
#include <stdarg.h>
#include <string.h>
#include <wayland-client.h>

namespace {

void Global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (strcmp(interface, wl_seat_interface.name) == 0)
        *static_cast<bool*>(data) = true;
}

void GlobalRemoved(void*, wl_registry*, uint32_t) {}

// The client library's own messages (a missing XDG_RUNTIME_DIR, a refused socket) are not
// the program's: where no compositor answers, the program says what it says of a screen.
void Dropped(const char*, va_list) {}

}  // namespace

bool sdl::WaylandLacksSeat()
{
    wl_log_set_handler_client(Dropped);
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool seat = false;
    static const wl_registry_listener listener = {Global, GlobalRemoved};
    wl_registry* registry = wl_display_get_registry(display);
    const bool answered = registry && wl_registry_add_listener(registry, &listener, &seat) == 0 &&
                          wl_display_roundtrip(display) >= 0;
    if (registry)
        wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && !seat;
}

#else

bool sdl::WaylandLacksSeat()
{
    return false;
}

#endif
