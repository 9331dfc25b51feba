/*
 * Draws the panels into the window's layer and turns pointer events into moves and edits of the
 * tracks. The two halves meet in the session: drawing stores the layout it used, and the pointer
 * code tests the wheel's position against that layout, so a frame has to be drawn before events
 * can land. Drawing also tells the layer which rectangle changed, the whole surface when the
 * layout moved. What an edit has to say is shown as a notice in the overlay.
 */
#include "studio.h"

#include <math.h>

#include <algorithm>

#include "keys.h"
#include "session.h"

namespace {

using live::Rect;
using live::StudioLayout;

const int kWheelRows = 4;            // rows a notch of the wheel scrolls

// An empty rectangle adds nothing; otherwise one at 0, 0 would stretch the result to the corner.
// {10, 0, 20, 5} and {50, 10, 10, 10} give {10, 0, 50, 20}.
Rect Union(const Rect& a, const Rect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// Edges that only touch do not overlap: a width of 10 from x 0 ends before x 10.
bool Overlaps(const Rect& a, const core::Placement& p)
{
    return a.x < p.x + p.width && p.x < a.x + a.width && a.y < p.y + p.height && p.y < a.y + a.height;
}

bool Same(const Rect& a, const Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool Moved(const StudioLayout& a, const StudioLayout& b)
{
    const Rect was{b.picture.x, b.picture.y, b.picture.width, b.picture.height};
    return !Same({a.picture.x, a.picture.y, a.picture.width, a.picture.height}, was) || !Same(a.panel, b.panel) ||
           !Same(a.text, b.text);
}

}  // namespace

void live::STUDIO_Draw(Session* s, backend::Layer* layer, int pictureWidth, int pictureHeight)
{
    const core::SurfaceView& pixels = layer->pixels;
    const StudioLayout l = STUDIO_Layout(pixels.width, pixels.height, pictureWidth, pictureHeight,
                                         s->grid.shown || s->overlay.help);
    const Paint paint{pixels, l.scale};
    layer->picture = l.picture;
    Rect changed = Union(l.panel, l.text);
    // Compared before s->layout is overwritten below, while it still holds the previous frame's
    // places.
    if (layer->cleared || Moved(l, s->layout)) {  // what the last layout drew goes
        changed = {0, 0, pixels.width, pixels.height};
        PAINT_Fill(paint, changed, 0);
    }
    s->layout = l;
    PAINT_Fill(paint, l.text, l.panel.width > 0 ? kStudioPanel : 0);
    // Help takes the grid's place when both are on.
    if (s->overlay.help) {
        PAINT_Fill(paint, l.grid, kStudioPanel);
        OVERLAY_Help(paint, l.grid, KEYS_Help().c_str());
    } else if (s->grid.shown) {  // the grid's lines fill their own ground
        // The rows and two more lines are the grid's; the strip left under them is filled here.
        // With 20 rows of 16 pixels, 352 are drawn, and a panel 360 high leaves 8.
        const int drawn = (l.rows + 2) * paint.CellHeight();
        PAINT_Fill(paint, {l.grid.x, l.grid.y + drawn, l.grid.width, l.grid.height - drawn}, kStudioPanel);
        GRID_Draw(&s->grid, s->player.music, s->tracks, EDIT_Missing(s->tracks.set, EFFECT_Unknown(s->current)),
                  s->edit, s->clock.now, paint, l.grid, l.rows, (size_t)l.columns);
    }
    OVERLAY_Draw(s->overlay, paint, l.text, s->timeUsed ? CLOCK_Status(s->clock) : "", Overlaps(l.text, l.picture));
    layer->changed = {changed.x, changed.y, changed.width, changed.height};
}

void live::STUDIO_Pointer(Session* s, const backend::Event& e)
{
    Grid& g = s->grid;
    if (!g.shown || s->overlay.help)
        return;
    const EditPlace at = KEYS_Place(s);
    std::string said;
    int64_t row = 0;
    size_t track = 0;
    if (e.kind == backend::Event::Kind::Wheel && s->layout.panel.Holds(e.x, e.y)) {
        // A wheel value of 1 moves by -4 rows.
        said = EDIT_Move(&s->edit, at, -(int64_t)e.wheel * kWheelRows, 0, false);
        s->timeUsed = true;
    } else if (e.kind == backend::Event::Kind::Button && e.down && GRID_CellAt(g, e.x, e.y, &row, &track)) {
        size_t which = 0;
        int32_t keyRow = 0;
        std::vector<const TRACKS_Track*> shown;
        // Kept in the order of curveTracks, so that the index CURVE_KeyAt finds leads back to the
        // track's number.
        for (size_t t : g.curveTracks)
            shown.push_back(&s->tracks.set.tracks[t]);
        // A key under the pointer is grabbed before the click counts as a plain move; in the curve
        // view such a move keeps the current track.
        if (g.curves && CURVE_KeyAt(g.axes, shown, e.x, e.y, &which, &keyRow))
            said = EDIT_Grab(&s->edit, at, g.curveTracks[which], keyRow, (e.mods & backend::kShift) != 0);
        else
            said = EDIT_Point(&s->edit, at, row, g.curves ? s->edit.track : track);
        s->timeUsed = true;
    } else if (e.kind == backend::Event::Kind::Pointer && e.down && s->edit.grab.held) {
        // Rows run down the window and values across it; the row is rounded to the nearest, 12.6
        // to 13.
        EDIT_Drag(&s->edit, at, (int64_t)lround(CURVE_Row(g.axes, e.y)), CURVE_Value(g.axes, e.x));
    } else if ((e.kind == backend::Event::Kind::Button || e.kind == backend::Event::Kind::Pointer) && !e.down) {
        // A move with the button up lets go as well, so a grab ends even if its release never
        // arrived.
        said = EDIT_Let(&s->edit, at);
    }
    if (!said.empty())
        OVERLAY_Notice(&s->overlay, said);
}
