#include "keys.h"

#include <stdio.h>

namespace {

using backend::Key;
using live::Session;

const double kSpeeds[] = {0.25, 0.5, 1, 2, 4};

void Pause(Session* s, int)
{
    s->clock.paused = !s->clock.paused;
    s->clock.heldAtEnd = false;
}
void Step(Session* s, int which) { live::CLOCK_Step(&s->clock, which == 0 ? -1 : 1); }
void Second(Session* s, int which) { live::CLOCK_Seek(&s->clock, s->clock.now + (which == 0 ? -1 : 1)); }
void ToStart(Session* s, int) { live::CLOCK_Restart(&s->clock); }
void Speed(Session* s, int which) { s->clock.speed = kSpeeds[which]; }
void Loop(Session* s, int) { live::CLOCK_MarkLoop(&s->clock); }
void RestartOnSave(Session* s, int) { s->clock.restartOnSave = !s->clock.restartOnSave; }
void Picture(Session* s, int) { s->recorder.pictureAsked = true; }
void Help(Session* s, int) { s->overlay.help = !s->overlay.help; }
void Tracks(Session* s, int) { s->grid.shown = !s->grid.shown; }

void Record(Session* s, int which)
{
    live::OVERLAY_Notice(&s->overlay, live::RECORD_Finish(&s->recorder, false));
    if (s->current.pid < 0) {
        live::OVERLAY_Notice(&s->overlay, "nothing to record");
        return;
    }
    s->recorder.tracks = s->tracks.text;
    live::OVERLAY_Notice(&s->overlay,
                         live::RECORD_Start(&s->recorder, s->effect, s->clock.now, which == 1));
}

struct Binding {
    const char* keys;  // as the help names them
    const char* what;
    Key bound[5];      // the keys taken, in the order act is told (Key(0) ends)
    void (*act)(Session* session, int which);  // null: the program's own key, in the help only
    bool movesTime;    // the status line shows from then on
};

const Binding kBindings[] = {
    {"P", "pause, resume", {Key::P}, Pause, true},
    {"Left Right", "a frame back, forward (pauses)", {Key::Left, Key::Right}, Step, true},
    {"Down Up", "a second back, forward", {Key::Down, Key::Up}, Second, true},
    {"0", "back to the start", {Key::Digit0}, ToStart, true},
    {"1 2 3 4 5", "speed x1/4 x1/2 x1 x2 x4", {Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4, Key::Digit5},
     Speed, true},
    {"L", "loop: mark A, mark B, clear", {Key::L}, Loop, true},
    {"R", "a save restarts at 0, or goes on", {Key::R}, RestartOnSave, true},
    {"S", "the picture as it is, as a PNG", {Key::S}, Picture, false},
    {"G  M", "the next seconds, as a GIF, an MP4", {Key::G, Key::M}, Record, false},
    {"T", "the tracks over the picture, or not", {Key::T}, Tracks, false},
    {"F1", "these keys", {Key::F1}, Help, false},
    {"Space", "frame rate", {}, nullptr, false},
    {"Escape", "quit", {}, nullptr, false},
};

}  // namespace

bool live::KEYS_Take(Session* s, Key key)
{
    for (const Binding& b : kBindings)
        for (int i = 0; i < 5 && b.act && b.bound[i] != Key(0); i++)
            if (b.bound[i] == key) {
                b.act(s, i);
                s->timeUsed |= b.movesTime;
                return true;
            }
    return false;
}

const std::string& live::KEYS_Help()
{
    static const std::string help = [] {
        std::string text;
        char line[96];
        for (const Binding& b : kBindings) {
            snprintf(line, sizeof line, "%-12s%s\n", b.keys, b.what);
            text += line;
        }
        return text;
    }();
    return help;
}
