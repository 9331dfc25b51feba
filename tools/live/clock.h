// The time the effect is given: the host's frame time, paused, stepped, moved, sped up,
// slowed down and looped by the writer's keys. Neither the host nor the effect know. No
// I/O: each operation changes the numbers and nothing else.
#ifndef TOOLS_LIVE_CLOCK_H
#define TOOLS_LIVE_CLOCK_H

#include <string>

namespace live {

struct Clock {
    double now = 0;                 // seconds, the effect's time
    double lastHost = -1;           // the host's frame time at the last frame, -1 before the first
    double speed = 1;               // effect seconds per host second
    bool paused = false;
    double loopA = -1, loopB = -1;  // the A-B loop's ends, -1 while unset
    bool restartOnSave = false;     // a swap starts the new code at 0
    bool heldAtEnd = false;         // paused where the effect ended (FX_End)
};

const double kFrameStep = 1.0 / 60;
// The latest time the effect is given: a day. A sync editor's row 2^31 is no time to show.
const double kLatest = 86400;

// The effect's time for a frame at the host's time host (seconds since the loop started).
double CLOCK_Advance(Clock* clock, double host);
// To that time, never before 0 nor after kLatest.
void CLOCK_Seek(Clock* clock, double to);
// A frame forward or back (by kFrameStep); stepping pauses.
void CLOCK_Step(Clock* clock, int frames);
// A: the loop's start; B: its end, and looping from A; a third mark clears it.
void CLOCK_MarkLoop(Clock* clock);
// The effect ended at this frame: held there.
void CLOCK_Ended(Clock* clock);
// Back to 0, and running again when the end held it.
void CLOCK_Restart(Clock* clock);
// A save swapped the code in: back to 0 if asked to restart on save.
void CLOCK_Swapped(Clock* clock);
// "t 12.34 s  x0.5  paused  loop 1.00-3.00  restart on save"
std::string CLOCK_Status(const Clock& clock);

}  // namespace live

#endif
