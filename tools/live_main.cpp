// PROGRAM-live: the program in an ordinary SDL2 window, with its effect rebuilt and
// swapped in whenever one of its sources is saved. The build writes live_settings.h:
// the effect's name, its module, the command that rebuilds it and the folders to watch.
#include <SDL.h>

#include "live.h"
#include "live_settings.h"
#include "views.h"

int main()
{
    // Beside an editor: a window of its own that stays up, and frames without the focus.
    SDL_SetHint("FX_WINDOWED", "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    live::Configure({kLiveName, {std::begin(kLiveBuild), std::end(kLiveBuild)}, kLiveModule,
                     {std::begin(kLiveWatch), std::end(kLiveWatch)}});
    return platform::StartProgram();
}
