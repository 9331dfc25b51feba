#include "swap.h"

#include <stdio.h>

#include "fx.h"
#include "log.h"
#include "now.h"

namespace {

void SayNotStarted(live::Session* s, const std::string& why)
{
    live::OVERLAY_Say(&s->overlay, "the new code: " + why + (s->current.pid >= 0 ? "; the effect before it goes on" : ""));
}

// The old effect goes once the new one has started (waiting up to wait seconds for that),
// and stays when it has not.
void Started(live::Session* s, double wait)
{
    std::string why;
    const live::Effect::Progress progress = live::EFFECT_Await(&s->starting, wait, &why);
    if (progress == live::Effect::kFailed)
        SayNotStarted(s, why);
    if (progress != live::Effect::kReady)
        return;
    live::SWAP_Stop(s, &s->current, "the effect before it");
    s->current = s->starting;
    s->starting = live::Effect{};
    live::CLOCK_Swapped(&s->clock);
    live::OVERLAY_Clear(&s->overlay);
    s->justSwapped = true;
}

// A good build starts the new effect in a process of its own (a start of older code still
// under way gives way to it). An effect's load and FFX_Init take a few milliseconds: this
// frame waits that long for them, so that the new code is its picture.
void Begin(live::Session* s)
{
    live::EFFECT_Kill(&s->starting);
    std::string why;
    if (!live::EFFECT_Begin(&s->starting, &s->spare, s->effect, &why))
        SayNotStarted(s, why);
    else
        Started(s, 0.01);
}

// "320 x 240 x 32"
std::string Configuration(int width, int height, int depth)
{
    return std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(depth);
}

// The program's configuration after a build, when it is no longer this runner's: the
// writer changed WIDTH, HEIGHT or DEPTH. "" when it is the same or cannot be read.
std::string NewConfiguration(const live::Session& s)
{
    FILE* file = s.configFile.empty() ? nullptr : fopen(s.configFile.c_str(), "r");
    int width = 0, height = 0, depth = 0;
    const bool read = file && fscanf(file, "%d %d %d", &width, &height, &depth) == 3;
    if (file)
        fclose(file);
    if (!read || (width == FX_WIDTH && height == FX_HEIGHT && depth == FX_DEPTH))
        return "";
    return Configuration(width, height, depth);
}

// A new size or depth: the runner ends for whatever started it to start it again at that
// size, or the new code is refused (its frames would not fit this window's).
void Resize(live::Session* s, const std::string& configuration)
{
    if (s->exitOnResize) {
        live::LOG_Line(s->name + ": the program is now " + configuration + "; the window starts again at that size");
        s->resized = true;
        PostQuitMessage(0);
        return;
    }
    live::OVERLAY_Say(&s->overlay, "the new code is for " + configuration + ", and this window shows " +
                                       Configuration(FX_WIDTH, FX_HEIGHT, FX_DEPTH) +
                                       ": start it again for the new size" +
                                       (s->current.pid >= 0 ? "; the effect before it goes on" : ""));
}

// A failed build: its reason over the picture, then where its whole output is.
void SayFailed(live::Session* s, const live::BuildResult& built)
{
    live::OVERLAY_Say(&s->overlay, built.said);
    if (!built.log.empty())
        live::LOG_Line(s->name + ": the whole output: " + built.log);
}

}  // namespace

void live::SWAP_Built(Session* s, const BuildResult& built)
{
    if (built.kind == BuildResult::kFailed) {
        SayFailed(s, built);
        return;
    }
    if (!built.said.empty())
        LOG_Line(s->name + ": " + built.said);
    SWAP_LoadMusic(s);
    s->builtAt = Now();
    const std::string configuration = NewConfiguration(*s);
    if (configuration.empty())
        Begin(s);
    else
        Resize(s, configuration);
}

void live::SWAP_Poll(Session* s)
{
    if (s->starting.pid >= 0)
        Started(s, 0);
}

void live::SWAP_LoadMusic(Session* s)
{
    const std::string why = PLAYER_Load(&s->player);
    if (!why.empty())
        OVERLAY_Notice(&s->overlay, why);
    s->recorder.music = s->player.music;
    const std::string unreadRows = TRACKFILE_LoadModuleRows(&s->tracks);
    if (!unreadRows.empty())
        OVERLAY_Notice(&s->overlay, unreadRows);
}

void live::SWAP_Stop(Session* s, Effect* effect, const char* which)
{
    std::string why;
    if (!EFFECT_Stop(effect, &why))
        OVERLAY_Notice(&s->overlay, std::string(which) + " " + why);
}
