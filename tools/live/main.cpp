// PROGRAM-live: the program in an ordinary SDL2 window, with its effect rebuilt and
// swapped in whenever one of its sources is saved. The build writes live_settings.h:
// the effect's name, its module, the command that rebuilds it and the folders to watch.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "live.h"
#include "live_settings.h"
#include "views.h"

namespace {

const char kHelp[] =
    "usage: %s [--frame-limit SECONDS] [--record SECONDS]\n"
    "Runs %s in a window of its own. Each save of one of its sources rebuilds the effect\n"
    "and swaps it in while the window stays open; the effect runs in a process of its own,\n"
    "so a crash, an abort or a frame that never ends leaves the window with the last good\n"
    "picture and the reason, until the next save that builds.\n"
    "\n"
    "  --frame-limit SECONDS  how long a frame may take before the effect is ended (default 1)\n"
    "  --record SECONDS       how much of the effect G and M record (default 3)\n"
    "\n"
    "Keys, for the time the effect is given (a status line shows it once one is used):\n%s";

[[noreturn]] void Usage(const char* self, const char* why)
{
    fprintf(stderr, "%s: %s (usage: %s [--frame-limit SECONDS] [--record SECONDS]; --help says more)\n", self, why,
            self);
    exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    live::Settings settings{kLiveName, {std::begin(kLiveBuild), std::end(kLiveBuild)}, kLiveModule,
                            {std::begin(kLiveWatch), std::end(kLiveWatch)}};
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            printf(kHelp, argv[0], kLiveName, live::Keys());
            return 0;
        }
        const bool limit = strcmp(argv[i], "--frame-limit") == 0;
        if (!limit && strcmp(argv[i], "--record") != 0)
            Usage(argv[0], (std::string(argv[i]) + ": unknown option").c_str());
        char* end = nullptr;
        const double seconds = i + 1 < argc ? strtod(argv[++i], &end) : 0;
        if (!end || *end || !(seconds >= 0.01 && seconds <= 3600))
            Usage(argv[0], limit ? "--frame-limit: seconds from 0.01 to 3600" : "--record: seconds from 0.01 to 3600");
        (limit ? settings.frameLimit : settings.recordSeconds) = seconds;
    }
    // Beside an editor: a window of its own that stays up, and frames without the focus.
    // Ctrl-C and SIGTERM end the runner at once, whatever the effect is doing, and the
    // effect's process with it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    live::Configure(settings);
    return platform::StartProgram();
}
