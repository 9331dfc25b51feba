// PROGRAM-live: the program in an ordinary SDL2 window, with its effect rebuilt and
// swapped in whenever one of its sources is saved. The build writes live_settings.h:
// the effect's name, its module, the program it runs in, the command that rebuilds it
// and the folders to watch.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "arguments.h"
#include "editor.h"
#include "live.h"
#include "live_settings.h"
#include "views.h"

namespace {

const char kHelp[] =
    "usage: %s %s\n"
    "Runs %s in a window of its own. Each save of one of its sources rebuilds the effect\n"
    "and swaps it in while the window stays open; the effect runs in a process of its own,\n"
    "so a crash, an abort, an exit, a frame that never ends or memory without end leaves\n"
    "the window with the last good picture and the reason, until the next save that builds;\n"
    "whatever processes it starts end with it.\n"
    "\n"
    "  --frame-limit SECONDS  how long a frame may take before the effect is ended (default 1)\n"
    "  --record SECONDS       how much of the effect G and M record (default 3)\n"
    "  --record-scale N       each pixel N x N in G's and M's files (default 1 for a GIF, 2 for an MP4)\n"
    "  --memory MB            the effect's process's memory (default %zu: half the memory, at most 2048)\n"
    "  --sync [HOST:PORT]     connect to a sync editor there (default 127.0.0.1:1338), again\n"
    "                         while it is away: its keys change the tracks, its row and pause the time\n"
    "  --exit-on-resize       when a build changes the program's size or depth, end with exit\n"
    "                         status 3 (for a script to start it again) instead of refusing it\n"
    "\n"
    "Keys, for the time the effect is given (a status line shows it once one is used):\n%s";

// Half the machine's memory, at most 2 GB: an effect that allocates without end fails
// long before the machine does.
size_t DefaultMemoryMB()
{
    const size_t half = (size_t)sysconf(_SC_PHYS_PAGES) / 2 * (size_t)sysconf(_SC_PAGESIZE) >> 20;
    return half > 0 && half < 2048 ? half : 2048;
}

}  // namespace

int main(int argc, char** argv)
{
    live::Settings settings{kLiveName, {std::begin(kLiveBuild), std::end(kLiveBuild)}, kLiveModule,
                            {std::begin(kLiveWatch), std::end(kLiveWatch)}, 1, 3, kLiveEffect, DefaultMemoryMB(),
                            kLiveConfig};
    settings.music = kLiveMusic;
    settings.musicLoops = kLiveLoops;
    settings.tracks = kLiveTracks;
    settings.moduleRows = kLiveRows;
    std::string why;
    switch (live::ARGS_Parse({argv + 1, argv + argc}, &settings, &why)) {
    case live::Parsed::kHelp:
        printf(kHelp, argv[0], live::kUsage, kLiveName, settings.memoryMB, live::Keys());
        return 0;
    case live::Parsed::kBad:
        fprintf(stderr, "%s: %s (usage: %s %s; --help says more)\n", argv[0], why.c_str(), argv[0], live::kUsage);
        return 2;
    case live::Parsed::kRun: break;
    }
    live::Editor editor;
    if (!settings.editor.empty() && !live::EDITOR_Address(&editor, settings.editor, &why)) {
        fprintf(stderr, "%s: %s (usage: %s %s; --help says more)\n", argv[0], why.c_str(), argv[0], live::kUsage);
        return 2;
    }
    // Beside an editor: a window of its own that stays up, and frames without the focus.
    // Ctrl-C and SIGTERM end the runner at once, whatever the effect is doing, and the
    // effect's processes with it (the runner's own handlers, not SDL's).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    live::Configure(settings);
    const int code = platform::StartProgram();
    return live::Resized() ? live::kExitResized : code;
}
