#include "overlay.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "font.h"

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void DrawLine(const core::SurfaceView& front, int y, const std::string& text)
{
    font::Draw(front, 0, y, text.c_str(), (int)text.size(), 0xFFFFFF, true, 0x000000);
}

}  // namespace

void live::OVERLAY_Say(Overlay* o, const std::string& what)
{
    o->message = o->name + ": " + what;
    fprintf(stderr, "live: %s\n", o->message.c_str());
}

void live::OVERLAY_Clear(Overlay* o)
{
    o->message.clear();
}

void live::OVERLAY_Notice(Overlay* o, const std::string& what)
{
    if (what.empty())
        return;
    o->notice = what;
    o->noticeUntil = Now() + 3;
    fprintf(stderr, "live: %s: %s\n", o->name.c_str(), what.c_str());
}

void live::OVERLAY_Draw(const Overlay& o, const core::SurfaceView& front, const std::string& status, const char* keys)
{
    if (o.help) {
        int y = font::kCellHeight * 4;
        for (const char* line = keys; *line; y += font::kCellHeight) {
            const char* end = strchr(line, '\n');
            DrawLine(front, y, std::string(line, end));
            line = end + 1;
        }
    }
    int bottom = front.height;
    const bool noticed = Now() < o.noticeUntil;
    if (noticed || !status.empty()) {
        bottom -= font::kCellHeight;
        DrawLine(front, bottom, noticed ? o.notice : status);
    }
    if (o.message.empty())
        return;
    const int perLine = front.width / font::kCellWidth;
    const int lines = std::min(4, (int)(o.message.size() + perLine - 1) / perLine);
    for (int i = 0; i < lines; i++)
        DrawLine(front, bottom - (lines - i) * font::kCellHeight,
                 o.message.substr((size_t)(i * perLine), (size_t)perLine));
}
