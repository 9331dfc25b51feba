// A tracker module as a program's music (tests/music/mod.cpp's kicks, rendered by the build):
// its rows and notes read at the frame time, tracks keyed on its rows, its capture's pictures
// and sound, and what the renderer says of a song that jumps back.
//
// The module: 64 rows of 0.12 s (speed 6, tempo 125); then order 1's rows 0 to 15 as well,
// its row 16 sets tempo 150 (that row's first tick still at 125: 0.10333 s, then rows of
// 0.1 s), its row 31 breaks to order 2 (pattern 0 again, to the end). Channel 0 strikes every
// 4 rows, channel 1 once, at order 1 row 8 (row 72), channel 2 at pattern 0's row 8 three ticks
// late (a note delay: rows 8 and 104), channel 3 never.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fx.h"
#include "fxsync.h"
#include "tracks.h"

// Where this build's files are (made by the build).
extern const char FX_TRACKER_CAPTURE[];
extern const char FX_TRACKER_ROWS[];
extern const char FX_TRACKER_TRACKS[];
extern const char FX_MODULE_TOOL[];
extern const char FX_MOD_WRITER[];
extern const char FX_TRACKS_TOOL[];

namespace {

const double kRow81 = 9.6 + 0.12 / 6 + 5 * 0.1 / 6;  // row 80's first tick at the old tempo
const double kRow96 = kRow81 + 15 * 0.1;             // order 2's first row, after the break

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A command's standard output (its stderr to the test's), and its exit code.
std::string Output(const std::string& command, int* code)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Channel 0's notes from the build's rows file, in seconds.
std::vector<double> ChannelZeroNotes()
{
    std::vector<double> notes;
    std::istringstream rows(Read(FX_TRACKER_ROWS));
    for (std::string line; std::getline(rows, line);) {
        long long channel = 0, frame = 0, instrument = 0;
        if (sscanf(line.c_str(), "note %lld %lld %lld", &channel, &frame, &instrument) == 3 && channel == 0)
            notes.push_back((double)frame / 48000);
    }
    return notes;
}

TEST(ModuleSync, RowsAndHitsAroundTheTempoChangeAndTheBreak)
{
    const double delayed = 0.96 + 3 * 0.02, delayedAgain = kRow96 + 0.8 + 3 * 0.1 / 6;  // row 8, then row 104
    const struct {
        double seconds, row, hit0, hit1, hit2;
    } cases[] = {
        {0.0, 0.0, 0.0, 1e6, 1e6},
        {0.06, 0.5, 0.06, 1e6, 1e6},
        {0.5, 0.5 / 0.12, 0.02, 1e6, 1e6},
        {1.0, 1.0 / 0.12, 0.04, 1e6, 1e6},  // row 8's delayed note not yet
        {1.05, 1.05 / 0.12, 0.09, 1e6, 1.05 - delayed},
        {8.7, 72.5, 0.06, 0.06, 8.7 - delayed},                           // channel 1's one note, at row 72
        {9.65, 80 + 0.05 / (kRow81 - 9.6), 0.05, 9.65 - 8.64, 9.65 - delayed},  // in the row of the tempo change
        {10.5, 81 + (10.5 - kRow81) / 0.1, 10.5 - (kRow81 + 0.7), 1.86, 10.5 - delayed},
        {11.25, 96 + (11.25 - kRow96) / 0.1, 11.25 - kRow96, 2.61, 11.25 - delayed},  // after the break
        {30.0, 160.0, 30.0 - (kRow96 + 6.0), 21.36, 30.0 - delayedAgain},            // past the end: the rows stop
    };
    for (const auto& c : cases) {
        FX_frameTime = (float)c.seconds;
        EXPECT_NEAR(SYNC_Row(), c.row, 1e-3) << c.seconds << " s";
        EXPECT_NEAR(SYNC_Hit(0), c.hit0, 1e-3) << c.seconds << " s";
        EXPECT_NEAR(SYNC_Hit(1), c.hit1, 1e-3) << c.seconds << " s";
        EXPECT_NEAR(SYNC_Hit(2), c.hit2, 1e-3) << c.seconds << " s";
        EXPECT_EQ(SYNC_Hit(3), 1e6f) << "a channel without notes, at " << c.seconds << " s";
    }
}

TEST(ModuleSync, AChannelTheModuleLacksIsSaidOnce)
{
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(SYNC_Hit(4), 1e6f);
        EXPECT_EQ(SYNC_Hit(-1), 1e6f);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SYNC_Hit(4): the module has channels 0 to 3; it reads 1000000\n"
              "SYNC_Hit(-1): the module has channels 0 to 3; it reads 1000000\n");
}

// tests/tracks/module.txt: 1 at row 95 (order 1's last), 2 at row 96 (order 2's first) going
// to 4 at row 100.
TEST(ModuleTracks, KeysOnTheModuleRowsFollowTheBreak)
{
    const struct {
        double seconds;
        float flash;
    } cases[] = {{11.15, 1.0f}, {kRow96 + 1e-4, 2.0f}, {11.25, 2.0f + 2.0f * (float)((11.25 - kRow96) / 0.4)}};
    for (const auto& c : cases) {
        FX_frameTime = (float)c.seconds;
        EXPECT_NEAR(SYNC_Track("flash"), c.flash, 1e-3) << c.seconds << " s";
    }
    TRACKS_Set set;
    ASSERT_EQ(TRACKS_Parse(Read(FX_TRACKER_TRACKS), "module.txt", &set), "");
    set.module = MODULE_TrackRows();
    EXPECT_NEAR(TRACKS_TimeOf(set, 96), kRow96, 1e-4);
    EXPECT_EQ(TRACKS_Row(set, TRACKS_TimeOf(set, 96)), 96.0) << "a row's time is in the row";

    int code = 0;
    const std::string table = Output(std::string(FX_TRACKS_TOOL) + " --rows " + FX_TRACKER_ROWS + " " + FX_TRACKER_TRACKS, &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(table.find("\n        95   01:31    11.103     1.000\n        96   02:00    11.203     2.000\n"),
              std::string::npos)
        << table;
}

// A jump back (B00 at order 1 row 31) ends the song there, as a player's first pass does,
// and that is said; the same module renders to the same bytes every time.
TEST(ModuleRender, AJumpBackEndsTheSongAndIsSaid)
{
    const std::string folder = testing::TempDir() + "module_render/";
    ASSERT_EQ(system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
    ASSERT_EQ(system((std::string(FX_MOD_WRITER) + " " + folder + "back.mod --jump-back").c_str()), 0);
    int code = 0;
    const std::string said = Output(std::string(FX_MODULE_TOOL) + " " + folder + "back.mod " + folder + "a", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(said, "order 1 row 31 jumps back to order 0: the music ends there, at 0:11.2, where a player's first "
                    "pass ends\n");
    const std::string rows = Read(folder + "a.rows");
    EXPECT_NE(rows.find("row 532960 1 31\nend 537760\n"), std::string::npos) << "the last row, then the end";
    Output(std::string(FX_MODULE_TOOL) + " " + folder + "back.mod " + folder + "b", &code);
    EXPECT_EQ(Read(folder + "a.ogg"), Read(folder + "b.ogg"));
    EXPECT_FALSE(Read(folder + "a.ogg").empty());
}

// The capture at 60 Hz: each channel-0 note lights the first frame at or after it (and not
// the one before), and its kick is heard at its time in the video's sound.
TEST(ModuleCapture, EachNoteOnItsFrameAndInItsSound)
{
    const std::string folder = testing::TempDir() + "module_capture/";
    ASSERT_EQ(system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
    const std::string video = folder + "kicks.mp4";
    ASSERT_EQ(system((std::string(FX_TRACKER_CAPTURE) + " --rate 60 --scale 1 " + video + " 2>/dev/null").c_str()), 0);
    int code = 0;
    const std::string red = Output("ffmpeg -v error -i " + video +
                                       " -vf crop=1:1:10:10 -f rawvideo -pix_fmt rgb24 -", &code);
    ASSERT_EQ(code, 0);
    const std::string sound = Output("ffmpeg -v error -i " + video + " -ac 1 -ar 48000 -f f32le -", &code);
    ASSERT_EQ(code, 0);
    std::vector<float> samples(sound.size() / 4);
    memcpy(samples.data(), sound.data(), samples.size() * 4);
    const auto lit = [&](size_t frame) { return frame * 3 < red.size() && (uint8_t)red[frame * 3] > 128; };

    const std::vector<double> notes = ChannelZeroNotes();
    ASSERT_EQ(notes.size(), 40u);
    std::vector<double> late, heard;  // from each note to the first frame that shows it, and to its sound
    for (double note : notes) {
        size_t shown = (size_t)std::max(0.0, floor(note * 60) - 3);
        while (shown * 3 < red.size() && !lit(shown))
            shown++;
        EXPECT_EQ(shown, (size_t)ceil(note * 60 - 1e-9)) << "the first frame at or after the note at " << note << " s";
        late.push_back((double)shown / 60 - note);
        // The kick's first loud sample, looked for from 5 ms before the note.
        size_t at = (size_t)std::max(0.0, (note - 0.005) * 48000);
        while (at < samples.size() && fabsf(samples[at]) < 0.05f)
            at++;
        EXPECT_NEAR((double)at / 48000, note, 0.002) << "the kick at " << note << " s";
        heard.push_back(fabs((double)at / 48000 - note));
    }
    for (std::vector<double>* v : {&late, &heard})
        std::sort(v->begin(), v->end());
    printf("channel 0's %zu notes: the frame that shows each comes %.2f ms after it at the median, %.2f ms at worst "
           "(a frame is 16.67 ms); its kick is heard %.3f ms from it at the median, %.3f ms at worst\n",
           late.size(), late[late.size() / 2] * 1000, late.back() * 1000, heard[heard.size() / 2] * 1000,
           heard.back() * 1000);
}

}  // namespace
