#include "layout.h"

#include <stdint.h>

#include <algorithm>

#include "grid.h"

namespace {

using live::Rect;
using live::StudioLayout;

const int kSideCells = 20;  // the narrowest side margin the text goes to

// The panel beside (wide) or under (tall) the picture's half, the picture at its largest whole
// scale there.
void Split(StudioLayout* l, int width, int height, int pictureWidth, int pictureHeight)
{
    const bool wide = (int64_t)width * pictureHeight >= (int64_t)height * pictureWidth;
    const int scale = std::max(1, wide ? std::min(width / 2 / pictureWidth, height / pictureHeight)
                                       : std::min(width / pictureWidth, height / 2 / pictureHeight));
    const int shownWidth = pictureWidth * scale, shownHeight = pictureHeight * scale;
    if (wide) {
        const int part = std::min(shownWidth, width / 2 + width % 2);
        l->picture = {(part - shownWidth) / 2, (height - shownHeight) / 2, shownWidth, shownHeight};
        l->panel = {part, 0, width - part, height};
    } else {
        const int part = std::min(shownHeight, height / 2 + height % 2);
        l->picture = {(width - shownWidth) / 2, (part - shownHeight) / 2, shownWidth, shownHeight};
        l->panel = {0, part, width, height - part};
    }
}

// The text's place when the picture has the window: under it, else beside it, else (a window
// the picture fills at a whole scale) over its last line.
Rect TextPlace(const StudioLayout& l, int width, int height, int cellWidth, int cellHeight)
{
    const core::Placement& p = l.picture;
    const int under = height - (p.y + p.height);
    if (under >= cellHeight)
        return {0, p.y + p.height, width, under};
    const int beside = width - (p.x + p.width);
    if (beside >= kSideCells * cellWidth)
        return {p.x + p.width, 0, beside, height};
    return {std::max(0, p.x), std::max(0, p.y + p.height - cellHeight), std::min(width, p.width), cellHeight};
}

}  // namespace

StudioLayout live::STUDIO_Layout(int width, int height, int pictureWidth, int pictureHeight, bool panel)
{
    StudioLayout l;
    l.scale = PAINT_Scale(height);
    const Paint sized{{}, l.scale};
    const int cw = sized.CellWidth(), ch = sized.CellHeight();
    if (!panel) {
        l.picture = core::Fit(width, height, pictureWidth, pictureHeight);
        l.text = TextPlace(l, width, height, cw, ch);
        return l;
    }
    Split(&l, width, height, pictureWidth, pictureHeight);
    const int textHeight = std::min(l.panel.height, kStudioTextLines * ch);
    l.text = {l.panel.x, l.panel.y + l.panel.height - textHeight, l.panel.width, textHeight};
    l.grid = {l.panel.x, l.panel.y, l.panel.width, l.panel.height - textHeight};
    l.rows = std::max(0, l.grid.height / ch - 2);
    l.columns = std::max(1, (l.grid.width / cw - kGridLabel) / kGridCell);
    return l;
}

