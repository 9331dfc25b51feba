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

// A good build starts the new effect in a process of its own (a start of older code still
// under way gives way to it).
void Begin(live::Session* s)
{
    live::EFFECT_Kill(&s->starting);
    std::string why;
    if (!live::EFFECT_Begin(&s->starting, &s->spare, s->effect, &why))
        SayNotStarted(s, why);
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

// The old effect goes once the new one has started, and stays when it has not.
void live::SWAP_Poll(Session* s)
{
    if (s->starting.pid < 0)
        return;
    std::string why;
    const Effect::Progress progress = EFFECT_Progress(&s->starting, &why);
    if (progress == Effect::kFailed)
        SayNotStarted(s, why);
    if (progress != Effect::kReady)
        return;
    SWAP_Stop(s, &s->current, "the effect before it");
    s->current = s->starting;
    s->starting = Effect{};
    CLOCK_Swapped(&s->clock);
    OVERLAY_Clear(&s->overlay);
    s->justSwapped = true;
}

void live::SWAP_LoadMusic(Session* s)
{
    const std::string why = PLAYER_Load(&s->player);
    if (!why.empty())
        OVERLAY_Notice(&s->overlay, why);
    s->recorder.music = s->player.music;
}

void live::SWAP_Stop(Session* s, Effect* effect, const char* which)
{
    std::string why;
    if (!EFFECT_Stop(effect, &why))
        OVERLAY_Notice(&s->overlay, std::string(which) + " " + why);
}
