// Sync tracks: the text form read, written and evaluated; what is wrong in a file, in one
// line with its place; and SYNC_Track in a program whose tracks the build embedded.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fx.h"
#include "fxsync.h"
#include "harness.h"
#include "probe.h"
#include "tracks.h"

// Where this build's files are (made by the build).
extern const char FX_TEST_TRACKS[];
extern const char FX_TRACKS_TOOL[];

namespace {

std::string Read(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Tracks, ValuesAtTimes)
{
    TRACKS_Set set;
    ASSERT_EQ(TRACKS_Parse(Read(FX_TEST_TRACKS), "sync.txt", &set), "");
    const struct {
        double seconds;  // 8 rows a second
        const char* track;
        float value;
    } cases[] = {
        {0.0, "flash", 0.0f},     {1.0, "flash", 0.0f},      // step holds
        {1.999, "flash", 0.0f},   {2.0, "flash", 1.0f},      // the next key, on its row
        {2.5, "flash", 0.5f},                                // linear, half way
        {3.25, "flash", 0.15625f},                           // smooth, a quarter of the way: 0.15625 of it
        {3.5, "flash", 0.5f},                                // smooth, half way
        {4.5, "flash", 0.875f},                              // ramp from 1 to 0.5, half way: a quarter of it
        {4.5625, "flash", 1.0f - 0.5f * 0.31640625f},         // a fractional row, 36.5: t = 0.5625
        {5.0, "flash", 0.5f},     {100.0, "flash", 0.5f},    // after the last key, the last value
        {0.0, "camera:zoom", 2.0f}, {50.0, "camera:zoom", 2.0f},  // before the first, the first
    };
    for (const auto& c : cases) {
        const TRACKS_Track* track = TRACKS_Find(set, c.track);
        ASSERT_NE(track, nullptr) << c.track;
        EXPECT_NEAR(TRACKS_Value(*track, TRACKS_Row(set, c.seconds)), c.value, 1e-5) << c.track << " at " << c.seconds;
    }
    ASSERT_EQ(set.bookmarks.size(), 2u) << "rows rising, the name's words one space apart";
    EXPECT_EQ(TRACKS_BookmarkText(set.bookmarks[0]), "bookmark 8");
    EXPECT_EQ(TRACKS_BookmarkText(set.bookmarks[1]), "bookmark 16 the first rise");
    EXPECT_EQ(set.tracks[0].keys.size(), 5u);
    TRACKS_Set again;
    ASSERT_EQ(TRACKS_Parse(TRACKS_Write(set), "written", &again), "");
    EXPECT_EQ(TRACKS_Write(again), TRACKS_Write(set)) << "what is written reads back the same";
    // Every float a key can hold reads back to the same bits: the nearest, the smallest, the largest.
    const float awkward[] = {0.1f, 1.0f / 3.0f, 123456.789f, -2.7182817f, 1e-38f, 3.4028235e38f, -1.17549435e-38f};
    TRACKS_Set values;
    values.tracks.push_back({"v", {}});
    for (size_t i = 0; i < sizeof awkward / sizeof *awkward; i++)
        values.tracks[0].keys.push_back({(int32_t)i, awkward[i], TRACKS_LINEAR});
    TRACKS_Set read;
    ASSERT_EQ(TRACKS_Parse(TRACKS_Write(values), "written", &read), "");
    for (size_t i = 0; i < sizeof awkward / sizeof *awkward; i++)
        EXPECT_EQ(read.tracks[0].keys[i].value, awkward[i]) << TRACKS_Write(values);
    // In the fewest digits that do: a value typed as 1.2 is saved as 1.2.
    EXPECT_EQ(TRACKS_KeyText({8, 1.2f, TRACKS_RAMP}), "8 1.2 ramp");
    EXPECT_EQ(TRACKS_KeyText({0, -0.1f, TRACKS_STEP}), "0 -0.1 step");
    TRACKS_Set tempo;
    tempo.bpm = 400.0 / 3;
    ASSERT_EQ(TRACKS_Parse(TRACKS_Write(tempo), "written", &read), "");
    EXPECT_EQ(read.bpm, tempo.bpm) << "a tempo reads back to the same double";
    const TRACKS_Track empty{"none", {}};
    EXPECT_EQ(TRACKS_Value(empty, 3.0), 0.0f);
    // A row that is no number or infinite reads a key's value, never past the keys.
    const TRACKS_Track one{"one", {{4, 0.25f, TRACKS_LINEAR}}}, two{"two", {{0, 1.0f, TRACKS_LINEAR}, {8, 3.0f, TRACKS_STEP}}};
    for (const double row : {(double)NAN, (double)INFINITY, -(double)INFINITY, 4.0}) {
        EXPECT_EQ(TRACKS_Value(one, row), 0.25f) << row;
        const float value = TRACKS_Value(two, row);
        EXPECT_TRUE(value == 1.0f || value == 3.0f || (row == 4.0 && value == 2.0f)) << row << ": " << value;
    }
}

TEST(Tracks, WhatIsWrongIsOneLineWithItsPlace)
{
    using namespace std::string_literals;  // a text with a NUL byte in it
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {"track a\n0 1 step\nhello\n", "f.txt:3: not a line of a tracks file (bpm N, rows-per-beat N, rows module, bookmark ROW, track NAME, or ROW VALUE TYPE)"},
        {"track a\n4 1 step\n2 0 step\n", "f.txt:3: row 2 comes after row 4: rows rise within a track"},
        {"track a\n4 1 step\n4 0 step\n", "f.txt:3: row 4 comes after row 4: rows rise within a track"},
        {"track a\n0 1 jump\n", "f.txt:2: unknown type 'jump' (step, linear, smooth or ramp)"},
        {"track a\n\ntrack a\n", "f.txt:3: track a is already at line 1"},
        {"0 1 step\n", "f.txt:1: a key before the first track"},
        {"track a\n1.5 1 step\n", "f.txt:2: a row is a whole number from 0 to 2147483647, not 1.5"},
        {"track a\n-1 1 step\n", "f.txt:2: a row is a whole number from 0 to 2147483647, not -1"},
        {"track a\n0 . step\n", "f.txt:2: not a line of a tracks file (bpm N, rows-per-beat N, rows module, bookmark ROW, track NAME, or ROW VALUE TYPE)"},
        {"track a\n0 nan step\n", "f.txt:2: not a line of a tracks file (bpm N, rows-per-beat N, rows module, bookmark ROW, track NAME, or ROW VALUE TYPE)"},
        {"bpm 0\n", "f.txt:1: bpm takes one number from 1 to 10000, as in 'bpm 120'"},
        {"bpm 1e-30\n", "f.txt:1: bpm takes one number from 1 to 10000, as in 'bpm 120'"},
        {"bpm 10001\n", "f.txt:1: bpm takes one number from 1 to 10000, as in 'bpm 120'"},
        {"rows-per-beat 1e-30\n", "f.txt:1: rows-per-beat takes one whole number from 1 to 64, as in 'rows-per-beat 4'"},
        {"rows-per-beat 4.5\n", "f.txt:1: rows-per-beat takes one whole number from 1 to 64, as in 'rows-per-beat 4'"},
        {"rows-per-beat 65\n", "f.txt:1: rows-per-beat takes one whole number from 1 to 64, as in 'rows-per-beat 4'"},
        {"track a\n0 1e39 step\n", "f.txt:2: a value is a number within +-3.4e38 (what a float holds), not 1e39"},
        {"track a\n0 -1e39 step\n", "f.txt:2: a value is a number within +-3.4e38 (what a float holds), not -1e39"},
        {"track a\n2147483648 1 step\n", "f.txt:2: a row is a whole number from 0 to 2147483647, not 2147483648"},
        {"track a\n0x10 1 step\n", "f.txt:2: not a line of a tracks file (bpm N, rows-per-beat N, rows module, bookmark ROW, track NAME, or ROW VALUE TYPE)"},
        {"# a comment\n# with a \0 in it\ntrack a\n"s, "f.txt:2: a NUL byte: a tracks file is text"},
        {"track a\n0 1 linearlinearlinearlinearlinearlinearlinearlinear\n",
         "f.txt:2: unknown type 'linearlinearlinearlinearlinearlinearline...' (step, linear, smooth or ramp)"},
        {"bpm 120\nbpm 90\n", "f.txt:2: bpm is given twice"},
        {"track a\nrows-per-beat 8\n", "f.txt:2: rows-per-beat comes before the first track"},
        {"bpm 120\nrows module\n", "f.txt:2: rows module takes the place of bpm and rows-per-beat"},
        {"rows module\nrows-per-beat 4\n", "f.txt:2: rows module takes the place of bpm and rows-per-beat"},
        {"rows module\nrows module\n", "f.txt:2: rows module is given twice"},
        {"rows 4\n", "f.txt:1: 'rows module' keys the tracks on the music's module rows; rows takes nothing else"},
        {"track a\nrows module\n", "f.txt:2: rows module comes before the first track"},
        {"track a b\n", "f.txt:1: a track is 'track NAME', a name of letters, digits and _ : . - (at most 255)"},
        {"bookmark\n", "f.txt:1: a bookmark is 'bookmark ROW' and a name if it has one, a row a whole number from 0 to 2147483647"},
        {"bookmark -4 x\n", "f.txt:1: a bookmark is 'bookmark ROW' and a name if it has one, a row a whole number from 0 to 2147483647"},
        {"bookmark 16 the drop\ntrack a\nbookmark 16\n", "f.txt:3: row 16 is bookmarked already at line 1"},
        {"bookmark 1 " + std::string(256, 'x') + "\n", "f.txt:1: a bookmark's name is at most 255 characters"},
    };
    for (const auto& c : cases) {
        TRACKS_Set set;
        set.bpm = 33;
        EXPECT_EQ(TRACKS_Parse(c.text, "f.txt", &set), c.said) << c.text;
        EXPECT_EQ(set.bpm, 33) << "a file that is wrong changes nothing";
    }
    // The build's check says the same, in one line, and fails.
    const std::string bad = testing::TempDir() + "bad-sync.txt";
    std::ofstream(bad) << "track a\n4 1 step\n2 0 step\n";
    const std::string err = testing::TempDir() + "bad-sync.err";
    const int status = system((std::string(FX_TRACKS_TOOL) + " --check " + bad + " 2>" + err).c_str());
    EXPECT_NE(status, 0);
    EXPECT_EQ(Read(err.c_str()), bad + ":3: row 2 comes after row 4: rows rise within a track\n");
    const std::string hex = std::string(FX_TRACKS_TOOL) + " --at 0x10 " + FX_TEST_TRACKS + " 2>" + err;
    EXPECT_EQ(WEXITSTATUS(system(hex.c_str())), 2) << "the time is a decimal number";
    EXPECT_EQ(Read(err.c_str()), "fxtracks: --at: seconds from 0, a decimal number such as 12.5 (usage: fxtracks [--check] "
                                 "[--at SECONDS] [--rows OUT.rows] FILE)\n");
}

// Rows per beat any whole number from 1 to 64 (triplets: 6, 12): a key's time is its row
// over bpm / 60 x rows-per-beat.
TEST(Tracks, RowsPerBeatIsAnyWholeNumberUpTo64)
{
    for (const int rows : {1, 3, 6, 12, 64}) {
        TRACKS_Set set;
        const std::string text = "bpm 90\nrows-per-beat " + std::to_string(rows) + "\ntrack a\n0 0 linear\n" +
                                 std::to_string(rows * 4) + " 1 step\n";  // a bar of 4 beats: 2.667 s
        ASSERT_EQ(TRACKS_Parse(text, "sync.txt", &set), "") << rows;
        EXPECT_NEAR(TRACKS_Value(set.tracks[0], TRACKS_Row(set, 4 * 60.0 / 90)), 1.0f, 1e-5) << rows;
        EXPECT_NEAR(TRACKS_Value(set.tracks[0], TRACKS_Row(set, 60.0 / 90)), 0.25f, 1e-5) << rows << ": a beat in";
    }
}

// A file of 100,000 tracks is read (names are looked up, not compared with each before), and
// one given twice is found at its place.
TEST(Tracks, ManyTracksAreReadAndATwiceGivenOneIsFound)
{
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += "track t" + std::to_string(i) + "\n0 " + std::to_string(i) + " step\n";
    TRACKS_Set set;
    ASSERT_EQ(TRACKS_Parse(text, "many.txt", &set), "");
    ASSERT_EQ(set.tracks.size(), 100000u);
    EXPECT_EQ(TRACKS_Value(*TRACKS_Find(set, "t99999"), 0), 99999.0f);
    EXPECT_EQ(TRACKS_Parse(text + "track t500\n", "many.txt", &set), "many.txt:200001: track t500 is already at line 1001");
}

// The program's own tracks, as the build embedded them, at each frame's time; a name it does
// not have reads 0 and is said once, and a name no tracks file can hold is said so, once.
TEST(Tracks, SyncTrackReadsTheEmbeddedTracksAtTheFrameTime)
{
    std::vector<float> flash, unknown;
    probe.onRender = [&](void*, float) {
        flash.push_back(SYNC_Track("flash"));
        unknown.push_back(SYNC_Track("nothing"));
        unknown.push_back(SYNC_Track("my glow"));
        unknown.push_back(SYNC_Track(std::string(300, 'n').c_str()));
    };
    headless::OnPresent([](uint64_t) { headless::AdvanceClock(250); });
    headless::Script({headless::CloseRequest().At(24)});
    testing::internal::CaptureStderr();
    ASSERT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(flash.size(), 24u);
    EXPECT_EQ(flash[8], 1.0f) << "2 s";
    EXPECT_FLOAT_EQ(flash[10], 0.5f) << "2.5 s";
    EXPECT_FLOAT_EQ(flash[18], 0.875f) << "4.5 s";
    EXPECT_EQ(flash[23], 0.5f) << "5.75 s";
    EXPECT_TRUE(std::all_of(unknown.begin(), unknown.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(said, "SYNC_Track: no track 'nothing' in sync.txt; it reads 0\n"
                    "SYNC_Track: 'my glow' can be no track of a tracks file (a track's name is letters, digits and _ : . "
                    "- (no spaces)); it reads 0\n"
                    "SYNC_Track: '" + std::string(64, 'n') + "...' can be no track of a tracks file (a track's name is "
                    "at most 255 characters); it reads 0\n");
}

}  // namespace
