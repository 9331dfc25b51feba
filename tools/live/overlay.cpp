#include "overlay.h"
#include "now.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "font.h"
#include "log.h"

namespace {

void DrawLine(const core::SurfaceView& front, int y, const std::string& text)
{
    font::Draw(front, 0, y, text.c_str(), (int)text.size(), 0xFFFFFF, true, 0x000000);
}

}  // namespace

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
    if (o->message == Shown(o->name + ": " + what))
        o->message.clear();
}

void live::OVERLAY_Notice(Overlay* o, const std::string& what)
{
    if (what.empty())
        return;
    o->notice = Shown(what);
    o->noticeUntil = live::Now() + 3;
    live::LOG_Line(o->name + ": " + what);
}

void live::OVERLAY_Draw(const Overlay& o, const core::SurfaceView& front, const std::string& status, const char* keys)
{
    if (o.help) {
        // Four lines down, or higher when the keys would run into the status line.
        const int lines = (int)std::count(keys, keys + strlen(keys), '\n');
        int y = std::max(0, std::min(font::kCellHeight * 4, front.height - (lines + 1) * font::kCellHeight));
        for (const char* line = keys; *line; y += font::kCellHeight) {
            const char* end = strchr(line, '\n');
            DrawLine(front, y, std::string(line, end));
            line = end + 1;
        }
    }
    int bottom = front.height;
    const bool noticed = live::Now() < o.noticeUntil;
    if (noticed || !status.empty()) {
        bottom -= font::kCellHeight;
        DrawLine(front, bottom, noticed ? o.notice : status);
    }
    if (o.message.empty())
        return;
    const std::vector<std::string> lines = live::OVERLAY_Wrap(o.message, (size_t)(front.width / font::kCellWidth), 4);
    for (size_t i = 0; i < lines.size(); i++)
        DrawLine(front, bottom - (int)(lines.size() - i) * font::kCellHeight, lines[i]);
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
