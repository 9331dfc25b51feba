// The live runner's whole state, one session: the effect's processes, the time it is
// given, the watch and build, the recorder and what is written over the picture. Each
// concern's operations take the part they change; runner.cpp ties them to the host.
#ifndef TOOLS_LIVE_SESSION_H
#define TOOLS_LIVE_SESSION_H

#include "build.h"
#include "clock.h"
#include "edit.h"
#include "editor.h"
#include "effect.h"
#include "grid.h"
#include "overlay.h"
#include "player.h"
#include "recorder.h"
#include "studio.h"
#include "trackfile.h"

namespace live {

struct Session {
    std::string name;       // the effect, for what is said
    EffectSettings effect;  // how its processes are started and bounded
    Effect current;         // the effect on screen, if one runs
    Effect spare;           // started ahead, between frames, for the next start
    Effect starting;        // the newest build's effect, starting beside the one on screen
    double builtAt = -1;    // when the build of the code starting or on screen ended
    Effect reporting;       // an effect whose frame ran out as it said it was crashing
    Clock clock;
    Player player;          // the music, at the effect's time
    bool musicLoops = false;  // at the music's end the time goes back to 0, else it is held there
    TrackFile tracks;       // the sync tracks the effect reads
    Editor editor;          // a sync editor's connection, when asked for
    bool timeUsed = false;  // a key has changed the time: the status line shows
    Build build;
    Recorder recorder;
    Overlay overlay;
    Grid grid;              // the tracks shown over the picture (T)
    Edit edit;              // and edited there
    StudioLayout layout;    // where the panels and the picture were last drawn
    bool justSwapped = false;  // the next picture shown is the new code's
    std::string configFile;    // the program's configuration as last built ("320 240 32")
    bool exitOnResize = false;
    bool resized = false;      // the runner is ending for a new size or depth
};

}  // namespace live

#endif
