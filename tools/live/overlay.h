// What the runner says in the window: the message (why the effect is not the newest code) in
// white, wrapped to its place's width, and under it in grey a notice for a few seconds or the
// time's status line; and the keys (F1).
#ifndef TOOLS_LIVE_OVERLAY_H
#define TOOLS_LIVE_OVERLAY_H

#include <stdint.h>

#include <string>
#include <vector>

#include "paint.h"

namespace live {

struct Overlay {
    std::string name;         // the program: every line said starts with it
    std::string message;      // shown until the next good save
    std::string notice;       // shown until noticeUntil
    double noticeUntil = 0;   // seconds, monotonic
    bool help = false;        // the keys are shown
};

// Said over the picture (its first 300 characters) and in one line in the log, until cleared.
void OVERLAY_Say(Overlay* overlay, const std::string& what);
void OVERLAY_Clear(Overlay* overlay);
// Cleared if what is shown is that (said with OVERLAY_Say), and only then.
void OVERLAY_Withdraw(Overlay* overlay, const std::string& what);
// Said for a few seconds over the status line, and in one line in the log.
void OVERLAY_Notice(Overlay* overlay, const std::string& what);
// The text in lines of at most width characters, broken between words (a word longer than
// a line is cut).
std::vector<std::string> OVERLAY_Wrap(const std::string& text, size_t width, size_t most = SIZE_MAX);
// Drawn in the area from its bottom up: the status line (the time's; empty: none) or the
// notice, the message's lines over it, as many as fit (the message first when one line does).
// With `backing`, each line drawn has a dark band behind it. Returns the lines drawn.
int OVERLAY_Draw(const Overlay& overlay, const Paint& paint, const Rect& area, const std::string& status, bool backing);
// The keys, a line each, from the area's top.
void OVERLAY_Help(const Paint& paint, const Rect& area, const char* keys);

}  // namespace live

#endif
