// The live runner's session tied to the host: FFX_Init, FFX_Render and FFX_Close stand in
// for the effect's and ask its process for each frame; between two frames the session
// looks for saves, builds and swaps. The platform calls back with each key (before the
// program), the pointer, each picture about to be shown, and the layer the panels are drawn on.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>

#include <utility>

#include "fx.h"
#include "keys.h"
#include "live.h"
#include "log.h"
#include "now.h"
#include "reaper.h"
#include "session.h"
#include "swap.h"
#include "views.h"

namespace {

live::Session session;

bool TakeKey(backend::Key key, uint8_t mods)
{
    return live::KEYS_Take(&session, key, mods);
}

// The picture about to be shown: the new code's first is timed, and written if S asked.
void Shown(const core::SurfaceView& front)
{
    live::Session& s = session;
    if (s.justSwapped) {
        s.justSwapped = false;
        const double now = live::Now();
        const auto& t = s.current.times;
        char said[160];
        snprintf(said, sizeof said,
                 ": new code on screen %.0f ms after the save (build %.0f, spawn %.0f, load %.0f, FFX_Init %.0f, "
                 "first frame %.0f ms)",
                 (now - s.build.changedAt) * 1000, (s.builtAt - s.build.changedAt) * 1000, t.spawn * 1000,
                 t.load * 1000, t.init * 1000, (now - t.begun - t.load - t.init) * 1000);
        live::LOG_Line(s.name + said);
    }
    if (s.recorder.pictureAsked)
        live::OVERLAY_Notice(&s.overlay, live::RECORD_Picture(&s.recorder, front));
}

// The panels, at the window's own pixels beside the picture.
void Drawn(backend::Layer* layer)
{
    live::STUDIO_Draw(&session, layer, FX_WIDTH, FX_HEIGHT);
}

void Pointed(const backend::Event& event)
{
    live::STUDIO_Pointer(&session, event);
}

// The program ended (FX_End, or its music's end): the runner stays, held at that frame.
void HeldAtTheEnd(live::Session* s, double at, const char* why)
{
    live::CLOCK_Ended(&s->clock);
    char said[96];
    snprintf(said, sizeof said, "%s at %.2f s: 0 plays it again", why, at);
    live::OVERLAY_Notice(&s->overlay, said);
}

// The music leads the time while it plays at x1, and follows the keys otherwise.
bool MusicLeads(const live::Session& s)
{
    return !s.clock.paused && s.clock.speed == 1;
}

// The time at the music's end, as the program has it: held there, or (LOOP) back to 0.
double AtTheMusicsEnd(live::Session* s, double at)
{
    if (s->player.length <= 0 || at < s->player.length || s->clock.paused)
        return at;
    if (!s->musicLoops) {
        HeldAtTheEnd(s, at, "the music ended");
        return at;
    }
    live::CLOCK_Seek(&s->clock, 0);
    return live::PLAYER_Follow(&s->player, 0, MusicLeads(*s));
}

// What an effect that said it crashed came to, once it has (waiting up to wait seconds).
void Reported(live::Session* s, double wait)
{
    std::string why;
    if (!live::EFFECT_Reported(&s->reporting, wait, &why))
        return;
    if (s->current.pid >= 0)
        live::OVERLAY_Notice(&s->overlay, "the effect before it " + why);
    else
        live::OVERLAY_Say(&s->overlay, "the effect " + why + "; the last good picture stays until a save starts a new one");
}

// Between two frames: the recording's end, saves, the build, a start under way, and a
// process started ahead, while the build runs too (a swap then waits for no process to
// start: a few milliseconds of the runner's own).
void Poll(live::Session* s)
{
    live::OVERLAY_Notice(&s->overlay, live::RECORD_Finish(&s->recorder, false));
    const std::string wrongBefore = s->tracks.wrong;
    const std::string tracks = live::TRACKFILE_Poll(&s->tracks);
    if (!tracks.empty())
        live::OVERLAY_Say(&s->overlay, tracks);
    else if (!wrongBefore.empty() && s->tracks.wrong.empty())
        live::OVERLAY_Withdraw(&s->overlay, wrongBefore);  // the file is mended
    live::OVERLAY_Notice(&s->overlay, live::EDITOR_Poll(&s->editor, &s->tracks, &s->clock));
    live::OVERLAY_Notice(&s->overlay, live::PLAYER_Said(&s->player));
    const live::BuildResult built = live::BUILD_Poll(&s->build);
    if (built.kind != live::BuildResult::kNothing)
        live::SWAP_Built(s, built);
    live::SWAP_Poll(s);
    if (s->spare.pid < 0) {
        std::string why;
        live::EFFECT_Spawn(&s->spare, s->effect, &why);  // failing, the next start tries again and says why
    }
    Reported(s, 0);
    const pid_t known[] = {s->build.pid,     s->current.pid,  s->spare.pid, s->starting.pid,
                           s->reporting.pid, s->recorder.pid, 0};
    live::REAPER_EndStrays(known);
}

// Ctrl-C, SIGTERM, SIGHUP: every effect process goes before the runner does. (errno is kept
// for the code the signal came in, as a handler must.)
void EndEverything(int signal)
{
    const int error = errno;
    live::REAPER_KillAllNow();
    const pid_t none[] = {0};
    live::REAPER_EndStrays(none);
    ::signal(signal, SIG_DFL);
    errno = error;
    raise(signal);
}

// The tracks the effect draws its next frame with: what changed since the version it took.
void GiveTracks(live::Session* s, live::Effect* effect)
{
    if (live::EFFECT_TracksGiven(*effect) == s->tracks.version)
        return;
    uint32_t base;
    const std::string text = live::TRACKFILE_Since(&s->tracks, live::EFFECT_TracksTaken(*effect), &base);
    if (!live::EFFECT_Tracks(effect, text, s->tracks.version, base) && s->tracks.tooMany != s->tracks.version) {
        s->tracks.tooMany = s->tracks.version;  // said once for each set of tracks, not each frame
        live::OVERLAY_Say(&s->overlay, "the tracks are too many for the effect's process (16 MB of text); it keeps "
                                       "the tracks before them");
    }
}

}  // namespace

const char* live::Keys()
{
    return KEYS_Help().c_str();
}

bool live::Resized()
{
    return session.resized;
}

void live::Configure(const Settings& settings)
{
    live::Session& s = session;
    s.name = settings.name;
    s.effect = {settings.effectProgram, settings.module, settings.frameLimit, settings.memoryMB};
    s.build.name = s.recorder.name = s.overlay.name = settings.name;
    s.build.command = settings.build;
    s.build.module = settings.module;
    s.build.folders = settings.watch;
    s.recorder.seconds = settings.recordSeconds;
    s.recorder.scale = settings.recordScale;
    s.recorder.folder = (settings.watch.empty() ? std::string(".") : settings.watch[0]) + "/captures";
    live::RECORD_LogTo(settings.module + ".ffmpeg.log");
    s.configFile = settings.configFile;
    s.exitOnResize = settings.exitOnResize;
    s.player.file = settings.music;
    s.musicLoops = settings.musicLoops;
    s.tracks.path = settings.tracks;
    s.tracks.modulePath = settings.moduleRows;
    const std::string unreadRows = live::TRACKFILE_LoadModuleRows(&s.tracks);
    if (!unreadRows.empty())
        live::LOG_Line(s.name + ": " + unreadRows);
    std::string unused;
    if (!settings.editor.empty())
        live::EDITOR_Address(&s.editor, settings.editor, &unused);  // main has looked it up once already
    signal(SIGPIPE, SIG_IGN);  // an effect's process that is gone is noticed by its answer
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // what an effect starts comes back here when orphaned
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        signal(sig, EndEverything);
    platform::ListenToKeys(TakeKey);
    platform::SetOverlay(Shown);
    if (!platform::SetLayer(Drawn))
        live::LOG_Line(s.name + ": this window has no layer for the panels: what they would say is said here only");
    platform::ListenToPointer(Pointed);
    platform::KeepActive(true);
    platform::ShowWindowed(true);
}

// The runner stays up whatever the effect does: the picture is black with the reason over
// it until a save builds an effect that starts.
int32_t FFX_Init(void* buffer)
{
    live::Session& s = session;
    memset(buffer, 0, live::kFrameBytes);
    live::BUILD_Watch(&s.build);
    if (live::BUILD_Stale(s.build)) {
        live::LOG_Line(s.name + ": the module is older than its sources; building it");
        const live::BuildResult built = live::BUILD_Now(&s.build);
        if (built.kind != live::BuildResult::kBuilt) {
            live::SWAP_Built(&s, built);
            return 1;
        }
    }
    live::SWAP_LoadMusic(&s);
    std::string why;
    if (!live::EFFECT_Start(&s.current, nullptr, s.effect, &why))
        live::OVERLAY_Say(&s.overlay, why);
    return 1;
}

void FFX_Render(void* buffer, float seconds)
{
    live::Session& s = session;
    Poll(&s);
    const double at = s.clock.now =
        AtTheMusicsEnd(&s, live::PLAYER_Follow(&s.player, live::CLOCK_Advance(&s.clock, seconds), MusicLeads(s)));
    if (s.current.pid < 0)
        return;  // the last good picture stays
    std::string why;
    GiveTracks(&s, &s.current);
    if (!live::EFFECT_Render(&s.current, (float)at, &why)) {
        if (s.current.pid >= 0) {  // its report is awaited between frames
            live::EFFECT_Kill(&s.reporting);
            std::swap(s.reporting, s.current);
        }
        s.justSwapped = false;  // the new code never reached the screen
        live::OVERLAY_Say(&s.overlay, "the effect " + why + "; the last good picture stays until a save starts a new one");
        return;
    }
    memcpy(buffer, live::FrameOf(s.current.memory), live::kFrameBytes);
    if (FX_DEPTH == 8)
        memcpy(PAL_entries, s.current.memory->palette, sizeof PAL_entries);
    if (s.current.ended && !s.clock.paused)
        HeldAtTheEnd(&s, at, "the effect ended (FX_End)");
}

void FFX_Close(void)
{
    live::OVERLAY_Notice(&session.overlay, live::RECORD_Finish(&session.recorder, true));
    live::SWAP_Stop(&session, &session.current, "the effect");
    Reported(&session, live::kCrashReportLimit);  // at the end, a report on its way is waited for
    live::EFFECT_Kill(&session.spare);
    live::EFFECT_Kill(&session.starting);
    const pid_t none[] = {0};
    live::REAPER_EndStrays(none);
    live::LOG_Flush(2);  // the last lines, unless nobody reads them
}
