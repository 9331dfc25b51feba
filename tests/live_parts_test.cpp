// The live runner's parts that need no program: the effect's clock under the writer's
// keys, the compiler's first error as the writer is shown it, and a build that cannot
// even be started.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "arguments.h"
#include "build.h"
#include "clock.h"
#include "edit.h"
#include "curve.h"
#include "keys.h"
#include "grid.h"
#include "layout.h"
#include "now.h"
#include "overlay.h"
#include "session.h"
#include "tracktext.h"

namespace fs = std::filesystem;

namespace {

using live::Clock;

// A step of a clock's script: an operation at a host time, and the effect's time after it.
struct Tick {
    const char* what;
    double host;                  // the host's frame time of the frame that follows
    void (*act)(Clock* clock);    // before that frame; null: nothing
    double want;                  // the effect's time given to that frame
};

void Pause(Clock* c) { c->paused = !c->paused; }
void Forward(Clock* c) { live::CLOCK_Step(c, 1); }
void Back(Clock* c) { live::CLOCK_Step(c, -1); }
void SecondBack(Clock* c) { live::CLOCK_Seek(c, c->now - 1); }
void SecondForward(Clock* c) { live::CLOCK_Seek(c, c->now + 1); }
void ToStart(Clock* c) { live::CLOCK_Seek(c, 0); }
void Half(Clock* c) { c->speed = 0.5; }
void Four(Clock* c) { c->speed = 4; }
void Mark(Clock* c) { live::CLOCK_MarkLoop(c); }
void RestartOnSave(Clock* c) { c->restartOnSave = true; }
void Swapped(Clock* c) { live::CLOCK_Swapped(c); }

TEST(LiveClock, KeysMoveTheEffectsTimeAndNothingElse)
{
    const Tick script[] = {
        {"the first frame", 0.0, nullptr, 0.0},
        {"running at x1", 0.5, nullptr, 0.5},
        {"paused", 1.0, Pause, 0.5},
        {"still paused", 2.0, nullptr, 0.5},
        {"a frame forward", 2.1, Forward, 0.5 + live::kFrameStep},
        {"a frame back", 2.2, Back, 0.5},
        {"resumed", 2.7, Pause, 1.0},
        {"a second forward", 2.7, SecondForward, 2.0},
        {"a second back", 2.7, SecondBack, 1.0},
        {"a second back, not below 0", 2.7, SecondBack, 0.0},
        {"a second back from 0", 2.7, SecondBack, 0.0},
        {"a frame back from 0", 2.7, Back, 0.0},
        {"resumed after the step", 2.7, Pause, 0.0},
        {"running again", 2.8, nullptr, 0.1},
        {"a frame forward while running pauses", 2.9, Forward, 0.1 + live::kFrameStep},
        {"and stays paused", 3.2, nullptr, 0.1 + live::kFrameStep},
        {"a frame back, paused", 3.2, Back, 0.1},
        {"resumed", 3.2, Pause, 0.1},
        {"a frame back while running pauses", 3.3, Back, 0.1 - live::kFrameStep},
        {"and stays paused too", 3.5, nullptr, 0.1 - live::kFrameStep},
        {"back to 0 and resumed", 3.5, [](Clock* c) { live::CLOCK_Seek(c, 0); Pause(c); }, 0.0},
        {"at x1/2", 4.5, Half, 0.5},
        {"at x4", 5.0, Four, 2.5},
        {"loop A at 2.5", 5.0, Mark, 2.5},
        {"on from A", 5.25, nullptr, 3.5},
        {"loop B at 3.5: back to A", 5.25, Mark, 2.5},
        {"around the loop", 5.5, nullptr, 2.5},  // 2.5 + 1.0 wraps to A
        {"inside the loop", 5.625, nullptr, 3.0},
        {"loop cleared", 5.8, Mark, 3.7},
        {"back to the start", 5.8, ToStart, 0.0},
        {"a swap goes on", 6.05, Swapped, 1.0},
        {"a swap restarts when asked", 6.05, [](Clock* c) { RestartOnSave(c); Swapped(c); }, 0.0},
        {"a sync editor's row 2^31 - 1 at 4 rows a beat, 120 bpm: a day at most", 6.05,
         [](Clock* c) { live::CLOCK_Seek(c, 2147483647.0 / 8); }, live::kLatest},
        {"and running on stays there", 7.05, nullptr, live::kLatest},
    };
    Clock clock;
    for (const Tick& t : script) {
        if (t.act)
            t.act(&clock);
        EXPECT_NEAR(live::CLOCK_Advance(&clock, t.host), t.want, 1e-9) << t.what;
    }
}

TEST(LiveClock, MarkingBBeforeAMakesTheSameLoop)
{
    Clock clock;
    live::CLOCK_Seek(&clock, 3);
    live::CLOCK_MarkLoop(&clock);
    live::CLOCK_Seek(&clock, 1);
    live::CLOCK_MarkLoop(&clock);
    EXPECT_EQ(clock.loopA, 1);
    EXPECT_EQ(clock.loopB, 3);
    EXPECT_EQ(live::CLOCK_Status(clock), "t 1.00 s  x1  loop 1.00-3.00");
}

TEST(LiveBuild, TheWriterIsShownTheCompilersFirstLineOfAKind)
{
    const struct {
        const char* what;
        const char* output;
        const char* kind;
        const char* shown;
    } cases[] = {
        {"an error, its folders left out",
         "[1/2] Building CXX object plasma.cpp.o\n/home/me/plasma/plasma.cpp:18:5: error: 'x' was not declared\n",
         "error", "plasma.cpp:18:5: error: 'x' was not declared"},
        {"the first of several",
         "/a/b.cpp:1:1: error: first\n/a/b.cpp:2:1: error: second\n", "error", "b.cpp:1:1: error: first"},
        {"typographic quotes made plain", "/a/b.cpp:3:7: error: \xE2\x80\x98y\xE2\x80\x99 undeclared\n", "error",
         "b.cpp:3:7: error: 'y' undeclared"},
        {"a warning before the error is not an error",
         "/a/b.cpp:1:1: warning: unused\n/a/b.cpp:2:1: error: broken\n", "error", "b.cpp:2:1: error: broken"},
        {"a warning", "/a/b.cpp:1:1: warning: unused variable 'k'\n", "warning",
         "b.cpp:1:1: warning: unused variable 'k'"},
        {"the linker's, without a folder", "ld: error: undefined symbol: Foo", "error", "ld: error: undefined symbol: Foo"},
        {"CMake's reason for a wrong file, before ninja's line",
         "CMake Error at /usr/share/fxhost/cmake/music.cmake:25 (message):\n   fx_add_program(demo): MUSIC "
         "a.wav: not an Ogg file\nCall Stack (most recent call first):\n  CMakeLists.txt:4 (fx_add_program)\n"
         "ninja: error: rebuilding 'build.ninja': subcommand failed\n",
         "error", "fx_add_program(demo): MUSIC a.wav: not an Ogg file"},
        {"the project's own CMakeLists.txt, with its line",
         "CMake Error at /home/me/demo/CMakeLists.txt:5:\n  Parse error.  Expected a command name\n\n", "error",
         "CMakeLists.txt:5: Parse error.  Expected a command name"},
        {"CMake's reason on its line", "CMake Error: The source directory \"/x\" does not exist.\n", "error",
         "The source directory \"/x\" does not exist."},
        {"no line of that kind", "ninja: no work to do.\n", "error", ""},
        {"nothing at all", "", "warning", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(live::BUILD_FirstLine(c.output, c.kind), c.shown) << c.what;
}

// Saves of sources and headers build; other files in the folder (notes, pictures, the
// editor's own) do not.
TEST(LiveBuild, OnlySourcesHeadersAndTheProjectStartABuild)
{
    const struct {
        const char* name;
        bool builds;
    } files[] = {{"plasma.cpp", true}, {"plasma.h", true}, {"table.hpp", true}, {"c.c", true},
                 {"notes.txt", false}, {"plasma-20261215-120000.png", false}, {"CMakeLists.txt", true},
                 {".plasma.cpp.swp", false}, {"plasma.cpp~", false}, {"song.ogg", true}, {"song.xm", true},
                 {"song.mod", true}};
    for (const auto& f : files)
        EXPECT_EQ(live::BUILD_IsSource(f.name), f.builds) << f.name;
}

// A module older than a source by less than a second is still older.
TEST(LiveBuild, AModuleOlderThanASourceByLessThanASecondIsStale)
{
    const fs::path dir = fs::temp_directory_path() / ("live_stale_" + std::to_string(getpid()));
    fs::create_directories(dir);
    live::Build build;
    build.module = (dir / "m.so").string();
    build.folders = {dir.string()};
    std::ofstream(build.module) << "module";
    std::ofstream(dir / "e.cpp") << "source";
    const timespec module[2] = {{1000000000, 100000000}, {1000000000, 100000000}};
    const timespec source[2] = {{1000000000, 600000000}, {1000000000, 600000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, build.module.c_str(), module, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "e.cpp").c_str(), source, 0), 0);
    EXPECT_TRUE(live::BUILD_Stale(build)) << "half a second older";
    ASSERT_EQ(utimensat(AT_FDCWD, build.module.c_str(), source, 0), 0);
    EXPECT_FALSE(live::BUILD_Stale(build)) << "as new as its source";
    fs::remove_all(dir);
}

// Each option sets its own setting, within its range; anything else is one line.
TEST(LiveArguments, EachOptionSetsItsOwnSetting)
{
    const struct {
        std::vector<std::string> args;
        live::Parsed parsed;
        double frameLimit, recordSeconds;
        size_t memoryMB;
        const char* why;
    } cases[] = {
        {{}, live::Parsed::kRun, 1, 3, 2048, ""},
        {{"--frame-limit", "2"}, live::Parsed::kRun, 2, 3, 2048, ""},
        {{"--record", "0.5"}, live::Parsed::kRun, 1, 0.5, 2048, ""},
        {{"--memory", "512"}, live::Parsed::kRun, 1, 3, 512, ""},
        {{"--record", "7", "--frame-limit", "0.25", "--memory", "64"}, live::Parsed::kRun, 0.25, 7, 64, ""},
        {{"--frame-limit", "2", "--help"}, live::Parsed::kHelp, 2, 3, 2048, ""},
        {{"--frame-limit"}, live::Parsed::kBad, 1, 3, 2048, "--frame-limit: seconds from 0.01 to 3600"},
        {{"--frame-limit", "0"}, live::Parsed::kBad, 1, 3, 2048, "--frame-limit: seconds from 0.01 to 3600"},
        {{"--record", "1e9"}, live::Parsed::kBad, 1, 3, 2048, "--record: seconds from 0.01 to 3600"},
        {{"--record", "two"}, live::Parsed::kBad, 1, 3, 2048, "--record: seconds from 0.01 to 3600"},
        {{"--memory", "100.5"}, live::Parsed::kBad, 1, 3, 2048, "--memory: whole megabytes from 64 to 1048576"},
        {{"--memory", "8"}, live::Parsed::kBad, 1, 3, 2048, "--memory: whole megabytes from 64 to 1048576"},
        {{"--fast"}, live::Parsed::kBad, 1, 3, 2048, "--fast: unknown option"},
        {{"plasma"}, live::Parsed::kBad, 1, 3, 2048, "plasma: unknown option"},
    };
    // --sync takes HOST:PORT when the next word is no option, and the default alone.
    const struct {
        std::vector<std::string> args;
        const char* editor;
    } syncs[] = {
        {{"--sync"}, "127.0.0.1:1338"},
        {{"--sync", "--memory", "64"}, "127.0.0.1:1338"},
        {{"--sync", "editor.local:4000"}, "editor.local:4000"},
        {{}, ""},
    };
    for (const auto& c : syncs) {
        live::Settings settings;
        std::string why;
        EXPECT_EQ(live::ARGS_Parse(c.args, &settings, &why), live::Parsed::kRun) << why;
        EXPECT_EQ(settings.editor, c.editor);
    }
    for (const auto& c : cases) {
        std::string said;
        for (const std::string& a : c.args)
            said += a + " ";
        live::Settings settings;
        std::string why;
        EXPECT_EQ(live::ARGS_Parse(c.args, &settings, &why), c.parsed) << said;
        EXPECT_EQ(settings.frameLimit, c.frameLimit) << said;
        EXPECT_EQ(settings.recordSeconds, c.recordSeconds) << said;
        EXPECT_EQ(settings.memoryMB, c.memoryMB) << said;
        EXPECT_EQ(why, c.why) << said;
    }
}

// A save changes only key lines: comments, blank lines, the header and the tracks' order
// stay as the writer left them, an unchanged key as it was typed.
TEST(LiveTrackText, ASaveChangesOnlyKeyLines)
{
    const std::string written = "# The demo's tracks\nbpm 120\nrows-per-beat 6\n\n# the flash, on each beat\n"
                                "track flash\n0 0.0 step\n# the drop\n16 1.0 linear\n24 0 smooth\n\n"
                                "track camera:zoom\n# stays\n8 2.0 step\n";
    // Each edit of the keys as read, and the lines that differ from the text (- old, + new).
    const struct {
        const char* what;
        void (*edit)(TRACKS_Set*);
        const char* diff;
    } cases[] = {
        {"nothing", [](TRACKS_Set*) {}, ""},
        {"a value", [](TRACKS_Set* s) { s->tracks[0].keys[1].value = 0.5f; }, "-16 1.0 linear\n+16 0.5 linear\n"},
        {"a key added between two", [](TRACKS_Set* s) { s->tracks[0].keys.insert(s->tracks[0].keys.begin() + 2, {20, 0.25f, TRACKS_RAMP}); },
         "+20 0.25 ramp\n"},
        {"a key moved later", [](TRACKS_Set* s) { s->tracks[0].keys[2].row = 30; }, "-24 0 smooth\n+30 0 smooth\n"},
        {"a key deleted, its comment kept", [](TRACKS_Set* s) { s->tracks[0].keys.erase(s->tracks[0].keys.begin()); },
         "-0 0.0 step\n"},
        {"a key before the first", [](TRACKS_Set* s) { s->tracks[1].keys.insert(s->tracks[1].keys.begin(), {2, 1.5f, TRACKS_LINEAR}); },
         "+2 1.5 linear\n"},
        {"a track added at the end", [](TRACKS_Set* s) { s->tracks.push_back({"group:new", {{4, 1.0f, TRACKS_STEP}}}); },
         "+track group:new\n+4 1 step\n"},
    };
    for (const auto& c : cases) {
        TRACKS_Set set;
        ASSERT_EQ(TRACKS_Parse(written, "sync.txt", &set), "");
        c.edit(&set);
        const std::string saved = live::TRACKTEXT_Write(written, set);
        // The lines each side lacks, in order: a diff of this small text.
        const auto linesOf = [](const std::string& text) {
            std::vector<std::string> lines;
            std::stringstream in(text);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines;
        };
        const std::vector<std::string> before = linesOf(written), after = linesOf(saved);
        std::string diff;
        size_t b = 0, a = 0;
        while (b < before.size() || a < after.size()) {
            if (b < before.size() && a < after.size() && before[b] == after[a]) {
                b++, a++;
            } else if (b < before.size() && std::find(after.begin() + (ptrdiff_t)a, after.end(), before[b]) == after.end()) {
                diff += "-" + before[b++] + "\n";
            } else {
                diff += "+" + after[a++] + "\n";
            }
        }
        EXPECT_EQ(diff, c.diff) << c.what << ":\n" << saved;
        TRACKS_Set read;
        ASSERT_EQ(TRACKS_Parse(saved, "sync.txt", &read), "") << c.what;
        EXPECT_EQ(TRACKS_Write(read), TRACKS_Write(set)) << c.what << ": it reads back as the keys it was given";
    }
    // A file of CRLF lines keeps them, the new line too.
    TRACKS_Set set;
    ASSERT_EQ(TRACKS_Parse("track a\r\n0 1 step\r\n", "sync.txt", &set), "");
    set.tracks[0].keys.push_back({4, 2.0f, TRACKS_STEP});
    EXPECT_EQ(live::TRACKTEXT_Write("track a\r\n0 1 step\r\n", set), "track a\r\n0 1 step\r\n4 2 step\r\n");
}

// The tracks' grid: the time's row in the middle, each track a column under its group, keys
// with their type's mark, values between keys, beats and bars.
TEST(LiveGrid, TheTimesRowInTheMiddleKeysValuesBeatsAndBars)
{
    TRACKS_Set set;  // 120 bpm, 4 rows a beat: 8 rows a second
    ASSERT_EQ(TRACKS_Parse("track flash\n0 0 step\n16 1 linear\n20 0 step\ntrack cam:zoom\n8 2 smooth\n"
                           "track cam:pan\n",
                           "sync.txt ", &set),
              "");
    const std::vector<live::GridLine> lines = live::GRID_Lines(set, {}, 2.0, 0, 3, 9);  // row 16, rows 12 to 20
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].cells, (std::vector<std::string>{"         ", "cam      ", "         "})) << "one heading a group";
    EXPECT_EQ(lines[1].cells, (std::vector<std::string>{"flash    ", "zoom     ", "pan      "}));
    const struct {
        size_t line;
        const char* label;
        bool beat, current;
        std::vector<std::string> cells;
        std::vector<bool> keyed;
    } rows[] = {
        {2, "   12", true, false, {"      0  ", "      2  ", "      .  "}, {false, false, false}},
        {4, "   14", false, false, {"      0  ", "      2  ", "      .  "}, {false, false, false}},
        {6, "b2   ", true, true, {"      1/ ", "      2  ", "      .  "}, {true, false, false}},
        {8, "   18", false, false, {"    0.5  ", "      2  ", "      .  "}, {false, false, false}},
        {10, "   20", true, false, {"      0- ", "      2  ", "      .  "}, {true, false, false}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(lines[r.line].label, r.label) << r.line;
        EXPECT_EQ(lines[r.line].beat, r.beat) << r.label;
        EXPECT_EQ(lines[r.line].current, r.current) << r.label;
        EXPECT_EQ(lines[r.line].cells, r.cells) << r.label;
        EXPECT_EQ(lines[r.line].keyed, r.keyed) << r.label;
    }
    // The names the effect asked for that the tracks lack follow them, marked, their cells empty.
    const std::vector<live::GridLine> asked = live::GRID_Lines(set, {"cam:shake", "fade"}, 2.0, 2, 3, 9);
    EXPECT_EQ(asked[0].cells, (std::vector<std::string>{"cam      ", "?cam     ", "         "}));
    EXPECT_EQ(asked[1].cells, (std::vector<std::string>{"pan      ", "shake    ", "?fade    "}));
    EXPECT_EQ(asked[6].cells, (std::vector<std::string>{"      .  ", "         ", "         "}));
    // Before the start, rows without a label or cells.
    const std::vector<live::GridLine> early = live::GRID_Lines(set, {}, 0.0, 0, 3, 9);
    EXPECT_EQ(early[2].label, "     ");
    EXPECT_TRUE(early[2].cells.empty());
    EXPECT_EQ(early[6].label, "b1   ");
    EXPECT_TRUE(early[6].current);
}

// Tracks keyed on a module's rows: each row labelled with its order and pattern row, a band
// at each pattern's start (after a break too), the beats counted from it by the highlight.
TEST(LiveGrid, AModulesRowsShowTheirOrderAndPatternRow)
{
    TRACKS_Set set;
    ASSERT_EQ(TRACKS_Parse("rows module\ntrack flash\n6 1 step\n", "sync.txt", &set), "");
    auto module = std::make_shared<TRACKS_ModuleRows>();
    module->highlight = 3;
    for (int32_t row = 0; row < 12; row++) {  // order 0's rows 0 to 4, a break, order 1's rows 0 to 6
        module->starts.push_back(row * 4800);
        module->places.push_back(row < 5 ? row : 65536 + row - 5);
    }
    module->starts.push_back(12 * 4800);
    set.module = module;
    const std::vector<live::GridLine> lines = live::GRID_Lines(set, {}, 0.55, 0, 1, 9);  // row 5, rows 1 to 9
    const struct {
        size_t line;
        const char* label;
        bool pattern, beat, current;
    } rows[] = {
        {2, "00:01", false, false, false}, {4, "00:03", false, true, false}, {5, "00:04", false, false, false},
        {6, "01:00", true, true, true},    {7, "01:01", false, false, false}, {9, "01:03", false, true, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(lines[r.line].label, r.label) << r.line;
        EXPECT_EQ(lines[r.line].pattern, r.pattern) << r.label;
        EXPECT_EQ(lines[r.line].beat, r.beat) << r.label;
        EXPECT_EQ(lines[r.line].current, r.current) << r.label;
    }
    EXPECT_EQ(lines[7].cells, (std::vector<std::string>{"      1- "})) << "row 6's key";
    EXPECT_EQ(live::GRID_Lines(set, {}, 2.0, 0, 1, 3)[3].label, "     ") << "past the song's rows, no label";
}

// The keys of each track, short: "zoom 0 5- 8 2/ | flash".
std::string KeysOf(const TRACKS_Set& set)
{
    std::string text;
    char key[48];
    for (const TRACKS_Track& track : set.tracks) {
        text += (text.empty() ? "" : " | ") + track.name;
        for (const TRACKS_Key& k : track.keys) {
            snprintf(key, sizeof key, " %d %g%c", (int)k.row, k.value, "-/~^"[k.type]);
            text += key;
        }
    }
    return text;
}

// Editing with the tracks shown: each step's keys (with their modifiers), then the tracks'
// keys, the cursor's row and what was said. Steps follow on from one another.
TEST(LiveEdit, KeysSetDeleteNudgeCopyPasteUndoAndRedoKeys)
{
    using backend::Key;
    const uint8_t shift = backend::kShift, ctrl = backend::kCtrl;
    auto session = std::make_unique<live::Session>();
    live::Session& s = *session;
    s.tracks.source = "# the tracks\ntrack zoom\n0 1 step\n8 2 linear\ntrack flash\n";
    ASSERT_EQ(TRACKS_Parse(s.tracks.source, "sync.txt", &s.tracks.set), "");
    s.tracks.layout = 1;
    live::TRACKFILE_Replaced(&s.tracks);
    s.grid.shown = true;
    // The effect's process, as the runner gives it the tracks: whole, then each change.
    TRACKS_Set effect = s.tracks.set;
    TRACKS_Index index = TRACKS_IndexOf(effect);
    uint32_t taken = s.tracks.version;
    const struct {
        const char* what;
        std::vector<std::pair<Key, uint8_t>> keys;
        const char* tracks;
        int64_t row;
        const char* said;
    } steps[] = {
        {"5, Enter: a key's value replaced, its type kept", {{Key::Digit5, 0}, {Key::Enter, 0}},
         "zoom 0 5- 8 2/ | flash", 0, ""},
        {"two beats down, I: a key of the file changes its type alone", {{Key::PageDown, 0}, {Key::PageDown, 0},
         {Key::I, 0}}, "zoom 0 5- 8 2~ | flash", 8, ""},
        {"I three times, back to linear, and two beats up", {{Key::I, 0}, {Key::I, 0}, {Key::I, 0}, {Key::PageUp, 0},
         {Key::PageUp, 0}}, "zoom 0 5- 8 2/ | flash", 0, ""},
        {"two rows down, 1.5: a new key of the type before it", {{Key::Down, 0}, {Key::Down, 0}, {Key::Digit1, 0},
         {Key::Period, 0}, {Key::Digit5, 0}, {Key::Enter, 0}}, "zoom 0 5- 2 1.5- 8 2/ | flash", 2, ""},
        {"I: its type cycles", {{Key::I, 0}}, "zoom 0 5- 2 1.5/ 8 2/ | flash", 2, ""},
        {"+ nudges by a tenth of its magnitude, Shift ten times that", {{Key::Plus, 0}, {Key::Plus, shift}},
         "zoom 0 5- 2 2.6/ 8 2/ | flash", 2, ""},
        {"- after digits is their sign", {{Key::Digit2, 0}, {Key::Minus, 0}, {Key::Enter, 0}},
         "zoom 0 5- 2 -2/ 8 2/ | flash", 2, ""},
        {"Delete", {{Key::Delete, 0}}, "zoom 0 5- 8 2/ | flash", 2, ""},
        {"Ctrl-Z brings it back, Ctrl-Y takes it again, Ctrl-Z", {{Key::Z, ctrl}, {Key::Y, ctrl}, {Key::Z, ctrl}},
         "zoom 0 5- 2 -2/ 8 2/ | flash", 2, ""},
        {"Right, Enter with nothing typed: the value there as a key", {{Key::Right, 0}, {Key::Enter, 0}},
         "zoom 0 5- 2 -2/ 8 2/ | flash 2 0-", 2, ""},
        {"Delete where there is no key", {{Key::Down, 0}, {Key::Delete, 0}}, "zoom 0 5- 2 -2/ 8 2/ | flash 2 0-", 3,
         "no key at row 3 of 'flash'"},
        {"a block selected and copied", {{Key::Left, 0}, {Key::PageUp, 0}, {Key::Down, shift}, {Key::Down, shift},
         {Key::Right, shift}, {Key::C, ctrl}}, "zoom 0 5- 2 -2/ 8 2/ | flash 2 0-", 2,
         "copied 3 keys (3 rows of 2 tracks)"},
        {"PageDown, Left, Ctrl-V: pasted over what was there", {{Key::PageDown, 0}, {Key::Left, 0}, {Key::V, ctrl}},
         "zoom 0 5- 2 -2/ 6 5- 8 -2/ | flash 2 0- 8 0-", 6, ""},
        {"Ctrl-Z undoes the paste whole", {{Key::Z, ctrl}}, "zoom 0 5- 2 -2/ 8 2/ | flash 2 0-", 6, ""},
        {"a beat back from row 1 stops at 0", {{Key::PageUp, 0}, {Key::Up, 0}, {Key::Up, 0}, {Key::Up, 0},
         {Key::Up, 0}, {Key::PageUp, 0}}, "zoom 0 5- 2 -2/ 8 2/ | flash 2 0-", 0, ""},
        {"a point alone is no value", {{Key::Period, 0}, {Key::Enter, 0}}, "zoom 0 5- 2 -2/ 8 2/ | flash 2 0-", 0,
         "'.' is no value: a decimal number within +-3.4e38, such as 0.5"},
        {"Ctrl-Y redoes the paste", {{Key::Escape, 0}, {Key::Y, ctrl}},
         "zoom 0 5- 2 -2/ 6 5- 8 -2/ | flash 2 0- 8 0-", 0, ""},
        {"and then there is nothing to redo", {{Key::Y, ctrl}}, "zoom 0 5- 2 -2/ 6 5- 8 -2/ | flash 2 0- 8 0-", 0,
         "nothing to redo"},
        {"a value under 0.1 nudges by a hundredth", {{Key::Digit0, 0}, {Key::Period, 0}, {Key::Digit0, 0},
         {Key::Digit5, 0}, {Key::Enter, 0}, {Key::Plus, 0}}, "zoom 0 0.06- 2 -2/ 6 5- 8 -2/ | flash 2 0- 8 0-", 0, ""},
        {"Ctrl-V at row 5: the block's empty row takes the key there away", {{Key::PageDown, 0}, {Key::Down, 0},
         {Key::V, ctrl}}, "zoom 0 0.06- 2 -2/ 5 5- 7 -2/ 8 -2/ | flash 2 0- 7 0- 8 0-", 5, ""},
    };
    for (const auto& step : steps) {
        s.overlay = {};
        for (const auto& key : step.keys)
            EXPECT_TRUE(live::KEYS_Take(&s, key.first, key.second)) << step.what;
        EXPECT_EQ(KeysOf(s.tracks.set), step.tracks) << step.what;
        EXPECT_EQ(live::EDIT_Row(s.tracks.set, s.clock.now), step.row) << step.what;
        EXPECT_EQ(s.overlay.notice, step.said) << step.what;
        // What a save writes is what the check reads, and reads back to these keys.
        TRACKS_Set saved;
        EXPECT_EQ(TRACKS_Parse(live::TRACKTEXT_Write(s.tracks.source, s.tracks.set), "sync.txt", &saved), "")
            << step.what;
        EXPECT_EQ(KeysOf(saved), step.tracks) << step.what << ": as saved";
        // The effect, given what changed since the version it took, has the same keys.
        uint32_t base = 0;
        const std::string given = live::TRACKFILE_Since(&s.tracks, taken, &base);
        if (s.tracks.version != taken) {
            ASSERT_EQ(base, taken) << step.what << ": a change, not the whole text";
            EXPECT_EQ(TRACKS_Patch(given, &effect, &index), "") << step.what;
            taken = s.tracks.version;
        }
        EXPECT_EQ(KeysOf(effect), step.tracks) << step.what << ": as the effect has them";
    }
    EXPECT_TRUE(s.tracks.edited);
    // Names the effect asked for that the file lacks: a key adds the track only by a name the
    // file can hold, whole; others are refused, naming the rule.
    const std::string longName(300, 'n');
    const live::EditPlace asked{&s.tracks, &s.editor, &s.clock, {"my glow", longName, "glow"}};
    const struct {
        size_t missing;
        const char* said;
    } names[] = {
        {0, "'my glow' can be no track of the tracks file (a track's name is letters, digits and _ : . - (no "
            "spaces)): the effect has to ask for another name"},
        {1, "'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...' can be no track of the tracks file (a track's name is at "
            "most 255 characters): the effect has to ask for another name"},
        {2, ""},
    };
    for (const auto& n : names) {
        s.edit.track = s.tracks.set.tracks.size() + n.missing;
        s.edit.typed = "1";
        EXPECT_EQ(live::EDIT_Enter(&s.edit, asked), n.said) << n.missing;
    }
    EXPECT_EQ(s.tracks.set.tracks.back().name, "glow");
    EXPECT_EQ(s.tracks.set.tracks.size(), 3u) << "only the name the file can hold was added";
    TRACKS_Set saved;
    EXPECT_EQ(TRACKS_Parse(live::TRACKTEXT_Write(s.tracks.source, s.tracks.set), "sync.txt", &saved), "");
    EXPECT_EQ(KeysOf(saved), KeysOf(s.tracks.set));
    // A row's time, as the effect gets it (a float), is in the row, at any tempo.
    TRACKS_Set odd;
    odd.bpm = 133.7;
    odd.rowsPerBeat = 3;
    for (int64_t row = 0; row < 2000000; row += 997) {
        const float time = (float)TRACKS_TimeOf(odd, row);
        EXPECT_EQ(live::EDIT_Row(odd, time), row);
        EXPECT_GT(TRACKS_Row(odd, nextafterf(time, INFINITY)) - row, 0) << row;
        if (row > 0) {
            EXPECT_LT(TRACKS_Row(odd, nextafterf(time, 0)), row) << row;
        }
    }
    // Escape drops what is typed, then takes nothing: the program's (it quits).
    EXPECT_TRUE(live::KEYS_Take(&s, Key::Digit1, 0));
    EXPECT_TRUE(live::KEYS_Take(&s, Key::Escape, 0));
    EXPECT_EQ(s.edit.typed, "");
    EXPECT_FALSE(live::KEYS_Take(&s, Key::Escape, 0));
    // The tracks read again: the history is of the tracks before.
    s.tracks.layout++;
    EXPECT_TRUE(live::KEYS_Take(&s, Key::Z, ctrl));
    EXPECT_EQ(s.overlay.notice, "nothing to undo");
    // Hidden, the same keys are the time's and the program's.
    s.grid.shown = false;
    EXPECT_FALSE(live::KEYS_Take(&s, Key::Delete, 0));
    EXPECT_TRUE(live::KEYS_Take(&s, Key::Digit5, 0));
    EXPECT_EQ(s.clock.speed, 4);
}

// Bookmarks, a block repeated to the end, tracks reordered: each step's keys (with their
// modifiers), then the tracks' keys, the bookmarks, the cursor's row, what was said, and the
// text a save writes. Steps follow on from one another.
TEST(LiveEdit, BookmarksRepeatsAndTheTracksOrder)
{
    using backend::Key;
    const uint8_t shift = backend::kShift, ctrl = backend::kCtrl, alt = backend::kAlt;
    auto session = std::make_unique<live::Session>();
    live::Session& s = *session;
    s.tracks.source = "# the tracks\nbpm 120\n\ntrack zoom\n0 1 step\n2 0 linear\n\n# the flash\ntrack flash\n13 1 step\n";
    ASSERT_EQ(TRACKS_Parse(s.tracks.source, "sync.txt", &s.tracks.set), "");
    s.tracks.layout = 1;
    live::TRACKFILE_Replaced(&s.tracks);
    s.grid.shown = true;
    const auto marks = [&] {
        std::string text;
        for (const TRACKS_Bookmark& b : s.tracks.set.bookmarks)
            text.append(text.empty() ? "" : " ").append(std::to_string(b.row));
        return text;
    };
    const struct {
        const char* what;
        std::vector<std::pair<Key, uint8_t>> keys;
        const char* tracks;
        const char* bookmarks;
        int64_t row;
        const char* said;
        const char* saved;  // null: not looked at
    } steps[] = {
        {"B bookmarks the row", {{Key::B, 0}}, "zoom 0 1- 2 0/ | flash 13 1-", "0", 0, "bookmark at row 0",
         "# the tracks\nbpm 120\nbookmark 0\n\ntrack zoom\n0 1 step\n2 0 linear\n\n# the flash\ntrack flash\n13 1 step\n"},
        {"two beats on, another", {{Key::PageDown, 0}, {Key::PageDown, 0}, {Key::B, 0}}, "zoom 0 1- 2 0/ | flash 13 1-",
         "0 8", 8, "bookmark at row 8", nullptr},
        {"Ctrl-Up jumps to the one before", {{Key::Down, 0}, {Key::Up, ctrl}}, "zoom 0 1- 2 0/ | flash 13 1-", "0 8", 8,
         "", nullptr},
        {"and to the first", {{Key::Up, ctrl}}, "zoom 0 1- 2 0/ | flash 13 1-", "0 8", 0, "", nullptr},
        {"none before the first", {{Key::Up, ctrl}}, "zoom 0 1- 2 0/ | flash 13 1-", "0 8", 0, "no bookmark before row 0",
         nullptr},
        {"Ctrl-Down to the next, B there takes it away", {{Key::Down, ctrl}, {Key::B, 0}}, "zoom 0 1- 2 0/ | flash 13 1-",
         "0", 8, "bookmark at row 8 removed", nullptr},
        {"Ctrl-Shift-V without a selection", {{Key::V, ctrl | shift}}, "zoom 0 1- 2 0/ | flash 13 1-", "0", 8,
         "nothing selected: Shift with the arrows selects the rows to repeat", nullptr},
        {"rows 0 to 3 repeated to the last key of any track (13)",
         {{Key::Up, ctrl}, {Key::Down, shift}, {Key::Down, shift}, {Key::Down, shift}, {Key::V, ctrl | shift}},
         "zoom 0 1- 2 0/ 4 1- 6 0/ 8 1- 10 0/ 12 1- | flash 13 1-", "0", 3, "rows 0 to 3 repeated to row 13", nullptr},
        {"Alt-Right moves the track after the next, its comment and keys with it", {{Key::Escape, 0}, {Key::Right, alt}},
         "flash 13 1- | zoom 0 1- 2 0/ 4 1- 6 0/ 8 1- 10 0/ 12 1-", "0", 3, "",
         "# the tracks\nbpm 120\nbookmark 0\n\n# the flash\ntrack flash\n13 1 step\n\ntrack zoom\n0 1 step\n2 0 linear\n"
         "4 1 step\n6 0 linear\n8 1 step\n10 0 linear\n12 1 step\n"},
        {"it is the last", {{Key::Right, alt}}, "flash 13 1- | zoom 0 1- 2 0/ 4 1- 6 0/ 8 1- 10 0/ 12 1-", "0", 3,
         "the track is the last already", nullptr},
        {"Ctrl-Z undoes the repeat whole, in the track's new place", {{Key::Z, ctrl}}, "flash 13 1- | zoom 0 1- 2 0/",
         "0", 3, "", nullptr},
        {"Alt-Left moves it back", {{Key::Left, alt}}, "zoom 0 1- 2 0/ | flash 13 1-", "0", 3, "",
         "# the tracks\nbpm 120\nbookmark 0\n\ntrack zoom\n0 1 step\n2 0 linear\n\n# the flash\ntrack flash\n13 1 step\n"},
    };
    for (const auto& step : steps) {
        s.overlay = {};
        for (const auto& key : step.keys)
            EXPECT_TRUE(live::KEYS_Take(&s, key.first, key.second)) << step.what;
        EXPECT_EQ(KeysOf(s.tracks.set), step.tracks) << step.what;
        EXPECT_EQ(marks(), step.bookmarks) << step.what;
        EXPECT_EQ(live::EDIT_Row(s.tracks.set, s.clock.now), step.row) << step.what;
        EXPECT_EQ(s.overlay.notice, step.said) << step.what;
        const std::string saved = live::TRACKTEXT_Write(s.tracks.source, s.tracks.set);
        if (step.saved) {
            EXPECT_EQ(saved, step.saved) << step.what;
        }
        TRACKS_Set read;
        EXPECT_EQ(TRACKS_Parse(saved, "sync.txt", &read), "") << step.what;
        EXPECT_EQ(TRACKS_Write(read), TRACKS_Write(s.tracks.set)) << step.what << ": read back as it is";
    }
    EXPECT_TRUE(s.tracks.edited);
    // With music, the repeat goes to its last row: 2.1 s at 8 rows a second ends in row 16.
    s.tracks.set.tracks[0].keys = {{0, 1, TRACKS_STEP}};
    s.edit.anchorRow = -1;
    live::CLOCK_Seek(&s.clock, 0);
    ASSERT_TRUE(live::KEYS_Take(&s, Key::Down, shift));
    EXPECT_EQ(live::EDIT_RepeatToEnd(&s.edit, live::KEYS_Place(&s), 2.1), "rows 0 to 1 repeated to row 16");
    EXPECT_EQ(KeysOf(s.tracks.set), "zoom 0 1- 2 1- 4 1- 6 1- 8 1- 10 1- 12 1- 14 1- 16 1- | flash 13 1-");
}

// The curve view draws each track as the effect evaluates it: at every row between two keys
// of each type, the curve's pixel is at the value's place across; each key has its handle.
TEST(LiveCurve, TheCurveIsTheValueAsEvaluated)
{
    std::vector<uint32_t> pixels(400 * 400, 0);
    const live::Paint paint{{(uint8_t*)pixels.data(), 400 * 4, 400, 400}, 1};
    for (TRACKS_Type type : {TRACKS_STEP, TRACKS_LINEAR, TRACKS_SMOOTH, TRACKS_RAMP}) {
        std::fill(pixels.begin(), pixels.end(), 0);
        const TRACKS_Track track{"t", {{2, -1.0f, type}, {10, 3.0f, TRACKS_STEP}, {16, 0.5f, TRACKS_STEP}}};
        const std::vector<const TRACKS_Track*> shown{&track};
        const live::CurveAxes axes = live::CURVE_Axes(shown, 0, 20, 16, {40, 30, 300, 320});
        EXPECT_EQ(axes.low, -1.0);
        EXPECT_EQ(axes.high, 3.0);
        live::CURVE_Draw(paint, axes, shown);
        for (double row = 2.25; row < 16; row += 0.75) {
            const int y = live::CURVE_Y(axes, row);
            const double at = live::CURVE_Row(axes, y);
            const int x = live::CURVE_X(axes, TRACKS_Value(track, at));
            EXPECT_EQ(pixels[(size_t)y * 400 + (size_t)x], live::CURVE_Colour(0)) << "type " << type << " row " << at;
            EXPECT_NEAR(live::CURVE_Value(axes, x), TRACKS_Value(track, at), 4.0 / 250) << "type " << type;
        }
        size_t which = 9;
        int32_t row = -1;
        EXPECT_TRUE(live::CURVE_KeyAt(axes, shown, live::CURVE_X(axes, 3.0) + 2, live::CURVE_Y(axes, 10) - 1, &which, &row));
        EXPECT_EQ(row, 10);
        EXPECT_EQ(pixels[(size_t)live::CURVE_Y(axes, 10) * 400 + (size_t)live::CURVE_X(axes, 3.0) + 3], 0xFFFFFFFFu);
        EXPECT_FALSE(live::CURVE_KeyAt(axes, shown, live::CURVE_X(axes, 0.0), live::CURVE_Y(axes, 10), &which, &row));
    }
}

// Where the picture and the panels go: the picture at the largest whole scale of its part
// (the window's half with the tracks), never under the panel or the text where there is room
// beside it; at 1920 x 1080 at least 12 tracks and 40 rows in view.
TEST(LiveStudio, ThePictureKeepsAWholeScaleAndThePanelTheRest)
{
    const struct {
        int width, height;
        bool panel;
        const char* picture;  // x,y WxH
        const char* text;
        int rows, columns, scale;
    } cases[] = {
        {1920, 1080, false, "320,60 1280x960", "0,1020 1920x60", 0, 0, 1},
        {1280, 720, false, "160,0 960x720", "1120,0 160x720", 0, 0, 1},
        {1280, 960, false, "0,0 1280x960", "0,944 1280x16", 0, 0, 1},  // no room: over the last line
        {1920, 1080, true, "0,180 960x720", "960,1032 960x48", 62, 17, 1},
        {1280, 720, true, "0,120 640x480", "640,672 640x48", 40, 11, 1},
        {1366, 768, true, "0,144 640x480", "640,720 726x48", 43, 12, 1},
        {3840, 2160, true, "0,360 1920x1440", "1920,2064 1920x96", 62, 17, 2},
        {640, 480, true, "0,120 320x240", "320,432 320x48", 25, 5, 1},
        {1080, 1920, true, "60,0 960x720", "0,1872 1080x48", 70, 19, 1},  // tall: under the picture
    };
    const auto placed = [](int x, int y, int w, int h) {
        return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
    };
    for (const auto& c : cases) {
        const live::StudioLayout l = live::STUDIO_Layout(c.width, c.height, 320, 240, c.panel);
        const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.panel ? " T" : "");
        EXPECT_EQ(placed(l.picture.x, l.picture.y, l.picture.width, l.picture.height), c.picture) << at;
        EXPECT_EQ(placed(l.text.x, l.text.y, l.text.width, l.text.height), c.text) << at;
        EXPECT_EQ(l.rows, c.rows) << at;
        EXPECT_EQ(l.columns, c.columns) << at;
        EXPECT_EQ(l.scale, c.scale) << at;
        if (c.panel) {
            const bool apart = l.panel.x >= l.picture.x + l.picture.width || l.panel.y >= l.picture.y + l.picture.height;
            EXPECT_TRUE(apart) << at << ": the panel is beside or under the picture";
            EXPECT_EQ(l.panel.x + l.panel.width, c.width) << at << ": and has the rest";
            EXPECT_EQ(l.panel.y + l.panel.height, c.height) << at;
        }
    }
}

// A change keeps the keys of the rows it touched, however large the track: nudges to a track
// of half a million keys keep a key each. The history is bounded in keys, the oldest change
// dropped first: a nudge, then two tracks of half a million keys cleared, keep the clearings.
TEST(LiveEdit, TheHistoryKeepsWhatEachChangeTouchedAndIsBounded)
{
    auto session = std::make_unique<live::Session>();
    live::Session& s = *session;
    for (const char* name : {"many", "more"}) {
        TRACKS_Track track{name, {}};
        for (int32_t row = 0; row < (1 << 19); row++)
            track.keys.push_back({row, 1.0f, TRACKS_STEP});
        s.tracks.set.tracks.push_back(std::move(track));
    }
    s.tracks.layout = 1;
    s.grid.shown = true;
    for (int nudge = 0; nudge < 4; nudge++)
        ASSERT_TRUE(live::KEYS_Take(&s, backend::Key::Plus, 0));
    EXPECT_EQ(s.tracks.set.tracks[0].keys[0].value, 1.4f);
    EXPECT_EQ(s.edit.undo.size(), 4u);
    EXPECT_EQ(s.edit.undoKeys, 4u);
    for (const float back : {1.3f, 1.2f, 1.1f}) {
        live::KEYS_Take(&s, backend::Key::Z, backend::kCtrl);
        EXPECT_EQ(s.tracks.set.tracks[0].keys[0].value, back);
    }
    // Each track's rows selected (from the last row up to 0) and deleted.
    for (size_t track = 0; track < 2; track++) {
        s.edit.track = track;
        s.edit.anchorTrack = track;
        s.edit.anchorRow = (1 << 19) - 1;
        s.clock.now = 0;
        ASSERT_TRUE(live::KEYS_Take(&s, backend::Key::Delete, 0));
        EXPECT_TRUE(s.tracks.set.tracks[track].keys.empty());
    }
    EXPECT_EQ(s.edit.undo.size(), 2u) << "the nudge dropped";
    for (size_t track : {1, 0}) {
        live::KEYS_Take(&s, backend::Key::Z, backend::kCtrl);
        EXPECT_EQ(s.tracks.set.tracks[track].keys.size(), 1u << 19);
    }
    live::KEYS_Take(&s, backend::Key::Z, backend::kCtrl);
    EXPECT_EQ(s.overlay.notice, "nothing to undo");
}

// The tracks file as its owner left it, through a read, a key set in the window and saves: a
// private file stays private; a read-only one is refused and left as it is, the window's change
// still unsaved; a file of two names is written in place; a link pointed elsewhere during the
// session is followed; a file changed on disk is never written over unseen; the save is not read
// back as a change (the history stays); a read that fails keeps the window's change unsaved.
TEST(LiveTrackFile, TheFileIsKeptAsItsOwnerLeftIt)
{
    const fs::path dir = fs::temp_directory_path() / ("live_trackfile_" + std::to_string(getpid()));
    const std::string original = "# mine\ntrack flash\n0 1 step\n";
    const auto text = [](const fs::path& path) {
        std::stringstream read;
        read << std::ifstream(path).rdbuf();
        return read.str();
    };
    const auto replace = [](const fs::path& path, const std::string& with) {
        std::ofstream(path.string() + ".part") << with;
        fs::rename(path.string() + ".part", path);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> before;   // the file made as its owner has it
        std::function<void(const fs::path&)> between;  // what happens after the key is set
        std::vector<std::string> said;                 // what each save says (a prefix)
        std::function<void(const fs::path&, live::TrackFile&)> check;
    };
    const fs::path file = dir / "sync.txt";
    const std::vector<Case> cases = {
        {"a private file", [&](const fs::path& f) { std::ofstream(f) << original; fs::permissions(f, fs::perms(0600)); },
         nullptr, {"saved the tracks to " + file.string()},
         [&](const fs::path& f, live::TrackFile&) {
             EXPECT_EQ(fs::status(f).permissions() & fs::perms::mask, fs::perms(0600));
             EXPECT_EQ(text(f), "# mine\ntrack flash\n0 5 step\n");
         }},
        {"a read-only file", [&](const fs::path& f) { std::ofstream(f) << original; fs::permissions(f, fs::perms(0444)); },
         nullptr, {"the tracks could not be saved: cannot write " + file.string() + ": it is read-only (mode 0444)"},
         [&](const fs::path& f, live::TrackFile& t) {
             EXPECT_EQ(text(f), original);
             EXPECT_TRUE(t.edited) << "the window's change stays, unsaved";
         }},
        {"a file of two names", [&](const fs::path& f) { std::ofstream(f) << original; fs::create_hard_link(f, dir / "other.txt"); },
         nullptr, {"saved the tracks to " + file.string() + " (" + file.string() + " has 2 names (hard links): written in place"},
         [&](const fs::path&, live::TrackFile&) { EXPECT_EQ(text(dir / "other.txt"), "# mine\ntrack flash\n0 5 step\n"); }},
        {"a link pointed elsewhere", [&](const fs::path& f) {
             fs::create_directories(dir / "a");
             fs::create_directories(dir / "b");
             std::ofstream(dir / "a" / "sync.txt") << original;
             std::ofstream(dir / "b" / "sync.txt") << "# theirs\ntrack flash\n0 2 step\n8 3 step\n";
             fs::create_symlink(dir / "a" / "sync.txt", f);
         },
         [&](const fs::path& f) {
             fs::remove(f);
             fs::create_symlink(dir / "b" / "sync.txt", f);
         },
         {"sync.txt changed on disk while the tracks were edited here", "saved the tracks to " + file.string()},
         [&](const fs::path&, live::TrackFile&) {
             EXPECT_EQ(text(dir / "a" / "sync.txt"), original) << "the old target as it was";
             EXPECT_EQ(text(dir / "b" / "sync.txt"), "# theirs\ntrack flash\n0 5 step\n")
                 << "the window's keys written into the new target's text, once warned";
         }},
        {"a file changed on disk", [&](const fs::path& f) { std::ofstream(f) << original; },
         [&](const fs::path& f) { replace(f, "# theirs\ntrack flash\n0 1 step\n4 9 step\n"); },
         {"sync.txt changed on disk while the tracks were edited here", "saved the tracks to " + file.string()},
         [&](const fs::path& f, live::TrackFile&) { EXPECT_EQ(text(f), "# theirs\ntrack flash\n0 5 step\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.before(file);
        live::TrackFile t;
        t.path = file.string();
        ASSERT_EQ(live::TRACKFILE_Poll(&t), "");
        live::Edit edit;
        live::Editor editor;
        live::Clock clock;
        const live::EditPlace at{&t, &editor, &clock, {}};
        edit.typed = "5";
        ASSERT_EQ(live::EDIT_Enter(&edit, at), "");
        if (c.between)
            c.between(file);
        for (const std::string& said : c.said)
            EXPECT_EQ(live::EDIT_Save(at).rfind(said, 0), 0u) << said;
        c.check(file, t);
        if (c.said.back().rfind("saved", 0) == 0) {
            EXPECT_EQ(live::TRACKFILE_Poll(&t), "") << "its own save is no change to read";
            EXPECT_EQ(live::EDIT_Undo(&edit, at, false), "") << "and the history stays";
        }
    }
    // A read that fails (the file wrong) keeps the window's change unsaved.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(file) << original;
    live::TrackFile t;
    t.path = file.string();
    ASSERT_EQ(live::TRACKFILE_Poll(&t), "");
    live::Edit edit;
    live::Editor editor;
    live::Clock clock;
    const live::EditPlace at{&t, &editor, &clock, {}};
    edit.typed = "5";
    ASSERT_EQ(live::EDIT_Enter(&edit, at), "");
    replace(file, "track flash\n0 x step\n");
    EXPECT_EQ(live::EDIT_Reload(&edit, at), "Ctrl-R again drops 1 unsaved change");
    EXPECT_NE(live::EDIT_Reload(&edit, at).find("sync.txt:2:"), std::string::npos);
    EXPECT_TRUE(t.edited) << "still unsaved";
    fs::remove_all(dir);
}

// A file emptied by one open and written by another (a shell's '>' run twice) never gives the
// effect a set of no tracks: the tracks stay, said, until the file has content again; a file
// left empty is read as empty after a second.
TEST(LiveTrackFile, AnEmptiedFileHoldsItsTracksForASecond)
{
    const fs::path dir = fs::temp_directory_path() / ("live_emptied_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "sync.txt";
    std::ofstream(file) << "track flash\n0 1 step\n";
    live::TrackFile t;
    t.path = file.string();
    ASSERT_EQ(live::TRACKFILE_Poll(&t), "");
    const auto keys = [&] { return KeysOf(t.set); };
    ASSERT_EQ(keys(), "flash 0 1-");
    // Polls until the keys are `until` (at most 10 s), each poll's keys one of `allowed`.
    const auto pollUntil = [&](const std::string& until, const std::vector<std::string>& allowed, std::string* said) {
        const double deadline = live::Now() + 10;
        while (keys() != until && live::Now() < deadline) {
            const std::string now = live::TRACKFILE_Poll(&t);
            if (!now.empty())
                *said = now;
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), keys()), allowed.end()) << keys();
            usleep(2000);
        }
        return keys() == until;
    };
    std::ofstream(file, std::ios::trunc).close();
    std::string said;
    const double emptied = live::Now();
    for (double deadline = emptied + 10; said.empty() && live::Now() < deadline; usleep(2000))
        said = live::TRACKFILE_Poll(&t);
    EXPECT_EQ(said, "sync.txt is empty: its tracks stay for a second, for its writer to fill it");
    EXPECT_EQ(keys(), "flash 0 1-");
    std::ofstream(file, std::ios::app) << "track flash\n0 7 step\n";
    EXPECT_TRUE(pollUntil("flash 0 7-", {"flash 0 1-", "flash 0 7-"}, &said)) << "the new text is read";
    EXPECT_EQ(t.wrong, "") << "and nothing is wrong any more";
    // Left empty: after a second, the file's (no) tracks.
    std::ofstream(file, std::ios::trunc).close();
    const double leftEmpty = live::Now();
    EXPECT_TRUE(pollUntil("", {"flash 0 7-", ""}, &said));
    EXPECT_GE(live::Now() - leftEmpty, 1.0);
    fs::remove_all(dir);
}

// What is written over the picture fits it: lines break between words, and every key's
// help line fits the narrowest window the runner has (320 pixels, 53 characters).
TEST(LiveOverlay, LinesBreakBetweenWordsAndTheKeysFit)
{
    const struct {
        const char* text;
        size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"the effect crashed: SIGSEGV", 40, {"the effect crashed: SIGSEGV"}},
        {"the last good picture stays until a save", 20, {"the last good", "picture stays until", "a save"}},
        {"before", 4, {"befo", "re"}},
        {"a  b", 1, {"a", "b"}},
        {"", 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(live::OVERLAY_Wrap(c.text, c.width), c.lines) << c.text;
    // A line of a megabyte without a space: the first lines, whole width each, and no more.
    const std::string flood(1 << 20, 'x');
    EXPECT_EQ(live::OVERLAY_Wrap(flood, 53, 4), std::vector<std::string>(4, std::string(53, 'x')));
    EXPECT_EQ(live::OVERLAY_Wrap("one two three", 5, 2), (std::vector<std::string>{"one", "two"}));
    const std::string& help = live::KEYS_Help();
    for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 320u / 6) << help.substr(start, end - start);
}

int OpenDescriptors()
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        n++;
    }
    return n;
}

// A build command that cannot be started is a failed build with its reason, not a success,
// and leaves no descriptor behind, whether waited for or polled between frames.
TEST(LiveBuild, ACommandThatCannotStartIsAFailedBuild)
{
    const fs::path dir = fs::temp_directory_path() / ("live_parts_" + std::to_string(getpid()));
    fs::create_directories(dir);
    live::Build build;
    build.name = "solid";
    build.command = {"/nonexistent/compiler", "-o", "x"};
    build.module = (dir / "solid.so").string();
    build.folders = {dir.string()};
    const int before = OpenDescriptors();

    const live::BuildResult now = live::BUILD_Now(&build);
    EXPECT_EQ(now.kind, live::BuildResult::kFailed);
    EXPECT_EQ(now.said, "cannot run /nonexistent/compiler: No such file or directory");

    live::BUILD_Watch(&build);
    for (int save = 0; save < 3; save++) {
        std::ofstream(dir / "solid.cpp") << "// save " << save << "\n";
        live::BuildResult polled;
        for (int look = 0; look < 200 && polled.kind == live::BuildResult::kNothing; look++) {
            const timespec ms{0, 1000000};
            nanosleep(&ms, nullptr);
            polled = live::BUILD_Poll(&build);
        }
        EXPECT_EQ(polled.kind, live::BuildResult::kFailed) << "save " << save;
        EXPECT_EQ(polled.said, now.said);
    }
    EXPECT_EQ(OpenDescriptors(), before + 1) << "only the watch is left open";
    fs::remove_all(dir);
}

}  // namespace
