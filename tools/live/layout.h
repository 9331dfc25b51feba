// Where the runner's panels and the picture go in the window: without the tracks the picture
// fills the window as the back-end would place it and the status line and messages go under
// it (or beside it, where only the side has room); with the tracks (T) or the keys (F1) the
// window splits, the picture at the largest whole scale of its half (beside the panel on a
// window wider than the picture, over it on a taller one) and the panel the rest, its last
// lines the status line and messages. The picture is never drawn over where the window leaves
// any room beside it.
#ifndef TOOLS_LIVE_LAYOUT_H
#define TOOLS_LIVE_LAYOUT_H

#include "backend.h"
#include "paint.h"

namespace live {

struct StudioLayout {
    core::Placement picture;  // where the picture shows
    Rect panel;               // the tracks or the keys (0 wide: none)
    Rect grid;                // the panel's part for the tracks: headings, then rows
    Rect text;                // the status line (its last line) and the messages over it
    int scale = 1;            // the font's (PAINT_Scale)
    int rows = 0;             // the grid's rows in view
    int columns = 0;          // the grid's tracks in view
};

// The panel's ground: opaque, so that the picture is beside it, never under it.
const uint32_t kStudioPanel = 0xFF101214;
// Lines of the panel kept for the status line and the messages.
const int kStudioTextLines = 3;

StudioLayout STUDIO_Layout(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight, bool panel);
StudioLayout STUDIO_Layout(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight, bool panel);

}  // namespace live

#endif
