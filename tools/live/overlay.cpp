/*
 * Keeps a message and a timed notice for the window, logs both, and lays them out as text lines.
 * Say, Withdraw and Notice change the state; OVERLAY_Draw reads it each time, picks the notice or
 * the status for the bottom line, and gives the lines above it to the wrapped message. Lengths are
 * cut for the window, while the log receives the text before that cut.
 */
#include "overlay.h"
#include "now.h"

#include <string.h>

#include <algorithm>

#include "log.h"

// What is shown is cut to a few lines' worth; the log has it whole (to its own bound).
static std::string Shown(const std::string& what)
{
    const size_t most = 300;
    return what.size() <= most ? what : what.substr(0, most) + "...";
}

void live::OVERLAY_Say(Overlay* o, const std::string& what)
{
    const std::string line = o->name + ": " + what;
    live::LOG_Line(line);
    o->message = Shown(line);
}

void live::OVERLAY_Clear(Overlay* o)
{
    o->message.clear();
}

void live::OVERLAY_Withdraw(Overlay* o, const std::string& what)
{
    // Rebuilds the string exactly as OVERLAY_Say stored it, name and cut included; a change to one
    // format without the other would leave messages standing.
    if (o->message == Shown(o->name + ": " + what))
        o->message.clear();
}

void live::OVERLAY_Notice(Overlay* o, const std::string& what)
{
    // An empty notice leaves the one being shown, and its end time, as they are.
    if (what.empty())
        return;
    o->notice = Shown(what);
    o->noticeUntil = live::Now() + 3;
    live::LOG_Line(o->name + ": " + what);
}

namespace {

const uint32_t kMessage = 0xFFFFFFFF, kStatus = 0xFFB8B8B8, kHelp = 0xFFE0E0E0, kBacking = 0xC0000000;

void Line(const live::Paint& paint, const live::Rect& area, int y, const std::string& text, uint32_t colour, bool backing)
{
    const size_t cells = (size_t)(area.width / paint.CellWidth());
    // The band covers the characters drawn, not the area's whole width.
    if (backing)
        live::PAINT_Fill(paint, {area.x, y, (int)std::min(text.size(), cells) * paint.CellWidth(), paint.CellHeight()}, kBacking);
    live::PAINT_Text(paint, area.x, y, text, colour, cells);
}

}  // namespace

int live::OVERLAY_Draw(const Overlay& o, const Paint& paint, const Rect& area, const std::string& status, bool backing)
{
    const int fit = area.height / paint.CellHeight();
    const bool noticed = live::Now() < o.noticeUntil;
    const std::string& last = noticed ? o.notice : status;
    // With room for one line, a message takes it and the status or notice gives way. With fit 3
    // and both present, the message gets 2 lines.
    const bool lastShown = !last.empty() && (o.message.empty() || fit > 1);
    const int room = fit - (lastShown ? 1 : 0);
    const std::vector<std::string> lines =
        room > 0 ? live::OVERLAY_Wrap(o.message, (size_t)(area.width / paint.CellWidth()), (size_t)room)
                 : std::vector<std::string>();
    int y = area.y + area.height - paint.CellHeight();
    if (lastShown) {
        Line(paint, area, y, last, kStatus, backing);
        y -= paint.CellHeight();
    }
    // Drawn from the last line upwards, so the message sits directly on the status line however
    // few lines it has.
    for (size_t i = lines.size(); i-- > 0; y -= paint.CellHeight())
        Line(paint, area, y, lines[i], kMessage, backing);
    return (int)lines.size() + (lastShown ? 1 : 0);
}

void live::OVERLAY_Help(const Paint& paint, const Rect& area, const char* keys)
{
    int y = area.y;
    for (const char* line = keys; *line && y + paint.CellHeight() <= area.y + area.height; y += paint.CellHeight()) {
        // Each line in keys, the last included, must end with a newline, since the next one is
        // looked for just past it.
        const char* end = strchr(line, '\n');
        Line(paint, area, y, std::string(line, end), kHelp, false);
        line = end + 1;
    }
}

// Each line looks back over its own width only: a message of a megabyte costs what its first
// lines do.
std::vector<std::string> live::OVERLAY_Wrap(const std::string& text, size_t width, size_t most)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (width > 0 && start < text.size() && lines.size() < most) {
        size_t end = start + width;
        if (end >= text.size()) {
            end = text.size();
        } else {
            // The search begins at the character after the line, so a word that exactly fills the
            // width stays whole: "hello world" at width 5 gives "hello" and "world". With no space
            // found, end stays put and the word is cut there.
            size_t space = end;
            while (space > start && text[space] != ' ')
                space--;
            if (space > start)
                end = space;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
        while (start < text.size() && text[start] == ' ')
            start++;
    }
    return lines;
}
