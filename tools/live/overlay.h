// What the runner writes over the picture, white on black: the keys in the middle (F1);
// at the bottom the message (why the effect is not the newest code), wrapped to the
// screen's width, and under it a notice for a few seconds or the time's status line.
#ifndef TOOLS_LIVE_OVERLAY_H
#define TOOLS_LIVE_OVERLAY_H

#include <stdint.h>

#include <string>
#include <vector>

#include "backend.h"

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
// Drawn over the front surface; status is the time's line (empty: none), keys the help.
void OVERLAY_Draw(const Overlay& overlay, const core::SurfaceView& front, const std::string& status, const char* keys);

}  // namespace live

#endif
