// What a build's end does to the live session: a failed one is said with where its whole
// output is; a good one brings its music and starts the new effect beside the old one, which
// draws on while the new one loads and initialises (the window and its keys alive) and goes
// once the new one has started (or the window starts again for a new size).
#ifndef TOOLS_LIVE_SWAP_H
#define TOOLS_LIVE_SWAP_H

#include "session.h"

namespace live {

// A build that ended (failed or built): said, and a good one begun beside the effect on screen.
void SWAP_Built(Session* session, const BuildResult& built);
// Between two frames: a start under way taken on, and once it has started, swapped in.
void SWAP_Poll(Session* session);
// The music as built, again when it changed: it goes on at the same time.
void SWAP_LoadMusic(Session* session);
// FFX_Close of an effect that goes; what went wrong in it is said ("the effect before it
// took longer than 1 s for FFX_Close"), and it is gone anyway.
void SWAP_Stop(Session* session, Effect* effect, const char* which);

}  // namespace live

#endif
