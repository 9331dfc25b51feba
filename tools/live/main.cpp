// PROGRAM-live: the program in an ordinary SDL2 window, with its effect rebuilt and
// swapped in whenever one of its sources is saved. The build writes live_settings.h:
// the effect's name, its module, the program it runs in, the command that rebuilds it
// and the folders to watch.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "live.h"
#include "live_settings.h"
#include "views.h"

namespace {

const char kUsage[] = "[--frame-limit SECONDS] [--record SECONDS] [--memory MB]";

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
    "  --memory MB            the effect's process's memory (default %zu: half the memory, at most 2048)\n"
    "\n"
    "Keys, for the time the effect is given (a status line shows it once one is used):\n%s";

[[noreturn]] void Usage(const char* self, const std::string& why)
{
    fprintf(stderr, "%s: %s (usage: %s %s; --help says more)\n", self, why.c_str(), self, kUsage);
    exit(2);
}

// Half the machine's memory, at most 2 GB: an effect that allocates without end fails
// long before the machine does.
size_t DefaultMemoryMB()
{
    const size_t half = (size_t)sysconf(_SC_PHYS_PAGES) / 2 * (size_t)sysconf(_SC_PAGESIZE) >> 20;
    return half > 0 && half < 2048 ? half : 2048;
}

// The number after an option, within its range; anything else is said (range) with the usage.
double Number(const char* self, const char* text, double low, double high, const char* range)
{
    char* end = nullptr;
    const double value = text ? strtod(text, &end) : 0;
    if (!end || end == text || *end || !(value >= low && value <= high))
        Usage(self, range);
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    live::Settings settings{kLiveName, {std::begin(kLiveBuild), std::end(kLiveBuild)}, kLiveModule,
                            {std::begin(kLiveWatch), std::end(kLiveWatch)}, 1, 3, kLiveEffect, DefaultMemoryMB()};
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strcmp(option, "--help") == 0) {
            printf(kHelp, argv[0], kUsage, kLiveName, settings.memoryMB, live::Keys());
            return 0;
        } else if (strcmp(option, "--frame-limit") == 0) {
            settings.frameLimit = Number(argv[0], value, 0.01, 3600, "--frame-limit: seconds from 0.01 to 3600");
        } else if (strcmp(option, "--record") == 0) {
            settings.recordSeconds = Number(argv[0], value, 0.01, 3600, "--record: seconds from 0.01 to 3600");
        } else if (strcmp(option, "--memory") == 0) {
            const double megabytes = Number(argv[0], value, 64, 1 << 20, "--memory: whole megabytes from 64 to 1048576");
            if (megabytes != (double)(size_t)megabytes)
                Usage(argv[0], "--memory: whole megabytes from 64 to 1048576");
            settings.memoryMB = (size_t)megabytes;
        } else {
            Usage(argv[0], std::string(option) + ": unknown option");
        }
        i++;
    }
    // Beside an editor: a window of its own that stays up, and frames without the focus.
    // Ctrl-C and SIGTERM end the runner at once, whatever the effect is doing, and the
    // effect's processes with it (the runner's own handlers, not SDL's).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    live::Configure(settings);
    return platform::StartProgram();
}
