// The runner's panels on the layer at the window's own pixels, drawn apart from the picture
// where STUDIO_Layout puts them.
#ifndef TOOLS_LIVE_STUDIO_H
#define TOOLS_LIVE_STUDIO_H

#include "backend.h"
#include "layout.h"

namespace live {

struct Session;

// The session's panels on the layer, at the picture's size (the program's frame).
void STUDIO_Draw(Session* session, backend::Layer* layer, int pictureWidth, int pictureHeight);
// The pointer over the window: a click on a cell moves the cursor and the time there, a drag
// in the curve view moves a key's value (with Shift, its row), the wheel scrolls the rows.
void STUDIO_Pointer(Session* session, const backend::Event& event);

}  // namespace live

#endif
