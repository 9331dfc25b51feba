// What the SDL2 back-end asks of a Wayland compositor before SDL meets it.
#ifndef FXPLATFORM_SDL_WAYLAND_H
#define FXPLATFORM_SDL_WAYLAND_H

namespace sdl {

// A Wayland compositor answers (WAYLAND_DISPLAY, or its default socket) and offers no
// seat, the input that SDL 2.26's Wayland driver takes for granted: false where none
// answers, or where the build has no Wayland client library.
bool WaylandLacksSeat();

}  // namespace sdl

#endif
