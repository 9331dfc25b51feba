// The live runner on the headless back-end: a small effect in a folder of its own is
// changed, broken, mended and made to refuse its start while the program runs.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <filesystem>
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>
#include <fstream>
#include <sstream>

#include "effect.h"
#include "curve.h"
#include "grid.h"
#include "harness.h"
#include "layout.h"
#include "live.h"
#include "player.h"
#include "vorbis.h"

// Where this build's files are (made by the build).
extern const char FX_CXX[];
extern const char FX_SOURCE_DIR[];
extern const char FX_MODULE_LIBRARIES[];
extern const char FX_LIVE_EFFECT[];
extern const char FX_TEST_CLICKS[];
extern const char FX_TEST_HIGH[];
extern const char FX_TRACKS_LIBRARY[];

namespace fs = std::filesystem;

namespace {

// Fills the frame with one colour; Init's result is given too, and what the render
// does before it fills.
std::string Effect(const char* colour, const char* initResult = "1", const char* broken = "",
                   const char* first = "", const char* close = "")
{
    return std::string("#include \"fx.h\"\n#include <signal.h>\n#include <stdio.h>\n#include <stdlib.h>\n"
                       "#include <string.h>\n#include <unistd.h>\n"
                       "static const uint32_t kColour = ") + colour + ";" + broken + "\n"
           "int32_t FFX_Init(void*) { return " + initResult + "; }\n"
           "void FFX_Render(void* fb, float) {\n" + first + "\n"
           "    uint32_t* p = (uint32_t*)fb;\n"
           "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) p[i] = kColour;\n"
           "}\n"
           "void FFX_Close(void) {" + close + "}\n";
}

double Seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

class Live : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("live_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "effect");
        source = (dir / "effect" / "solid.cpp").string();
        module = (dir / "solid.so").string();
        // The module's tracks come built (FX_TRACKS_LIBRARY, as a program with an empty SYNC
        // file has them): a save compiles the effect alone, as in a real folder.
        const std::string tree = FX_SOURCE_DIR;
        build = {FX_CXX, "-shared", "-fPIC", "-O0", "-g", "-I" + tree + "/host", "-I" + tree + "/platform/include",
                 "-DFX_CONFIG_WIDTH=320", "-DFX_CONFIG_HEIGHT=240", "-DFX_CONFIG_DEPTH=32", "-Wl,-Bsymbolic",
                 source, tree + "/tools/live/module.cpp", FX_TRACKS_LIBRARY, "-o", module};
        // Linked as the build links effect modules.
        std::stringstream libraries(FX_MODULE_LIBRARIES);
        for (std::string item; std::getline(libraries, item, '|');)
            if (!item.empty())
                build.push_back(item);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& text) { std::ofstream(source) << text; }
    // The runner's settings for this folder's effect.
    live::Settings Settings(double frameLimit = 0.3, double recordSeconds = 3)
    {
        return {"solid", build, module, {(dir / "effect").string()}, frameLimit, recordSeconds, FX_LIVE_EFFECT, 2048, "", false, 0};
    }
    // Builds the module, and configures the runner with settings.
    void Configure(const live::Settings& settings)
    {
        std::string command;
        for (const std::string& a : build)
            command += "'" + a + "' ";
        ASSERT_EQ(system(command.c_str()), 0) << command;
        live::Configure(settings);
    }
    void Configure() { Configure(Settings()); }

    fs::path dir;
    std::string source, module;
    std::vector<std::string> build;
};

// An effect that fills the frame with a track's value times `scale`, rounded.
std::string TrackValue(const char* name, const char* scale)
{
    return std::string("#include \"fx.h\"\n#include \"fxsync.h\"\n"
                       "int32_t FFX_Init(void*) { return 1; }\n"
                       "void FFX_Render(void* fb, float) {\n"
                       "    const uint32_t v = (uint32_t)(SYNC_Track(\"") +
           name + "\") * " + scale + " + 0.5f);\n" +
           "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) ((uint32_t*)fb)[i] = v;\n"
           "}\n"
           "void FFX_Close(void) {}\n";
}

uint32_t Centre(const platform::Picture& p)
{
    return Rgb(PixelAt(p, 160, 100));
}

// White text on the runner's layer: its message (its status line and notices are grey).
bool ShowsMessage()
{
    const std::vector<uint32_t>& layer = headless::LayerShown().pixels;
    return std::find(layer.begin(), layer.end(), 0xFFFFFFFFu) != layer.end();
}

// Each step: what the frames must show before the next save is written.
struct Step {
    uint32_t colour;
    bool message;
    std::string next;  // the save that follows; empty: the end
};

// Runs the program until every step was seen in turn; how many were.
size_t Walk(const std::vector<Step>& steps, void (*write)(const std::string&))
{
    size_t step = 0;
    const double deadline = Seconds() + 50;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t) {
        headless::AdvanceClock(16);
        const platform::Picture shown = platform::Capture(headless::Front());
        if (Centre(shown) == steps[step].colour && ShowsMessage() == steps[step].message) {
            if (steps[step].next.empty()) {
                headless::RequestClose();
                return;
            }
            write(steps[step].next);
            step++;
        } else if (Seconds() > deadline) {
            ADD_FAILURE() << "step " << step << " not reached; the frames show " << std::hex << Centre(shown);
            headless::RequestClose();
        }
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    return step;
}

// Whether the text has one of the '|'-separated lines.
bool SaysOneOf(const std::string& text, const std::string& lines)
{
    std::stringstream each(lines);
    for (std::string line; std::getline(each, line, '|');)
        if (text.find(line) != std::string::npos)
            return true;
    return false;
}

// Runs a check in a runner of its own (a process whose host starts afresh), which passes
// when the check returns true; what the check printed says why it did not.
void InOwnRunner(const std::function<bool()>& check)
{
    const pid_t run = fork();
    if (run == 0)
        _exit(check() ? 0 : 1);
    int status = 0;
    waitpid(run, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

std::string source;
void WriteSource(const std::string& text)
{
    std::ofstream(source) << text;
}

TEST_F(Live, SavesAreSwappedInBetweenFramesAndBadOnesLeaveTheEffectRunning)
{
    Write(Effect("0xFF112233"));
    Configure();
    ::source = Live::source;
    const std::vector<Step> steps = {
        {0x112233, false, Effect("0xFF445566")},
        {0x445566, false, Effect("0xFF778899", "1", " int broken(")},  // does not build
        {0x445566, true, Effect("0xFF778899")},                          // mended
        {0x778899, false, Effect("0xFFAABBCC", "0")},                    // refuses to start
        {0x778899, true, ""},
    };
    EXPECT_EQ(Walk(steps, WriteSource), 4u);
}

// Calls into libm, the C++ library, one of libgcc's helpers (a 128-bit division) and
// glibc's static part (atexit): the module finds each of them, though it links none of the
// shared ones itself.
const char kLibrariesEffect[] = "#include \"fx.h\"\n#include <math.h>\n#include <stdlib.h>\n#include <string>\n"
                                "static void Done() {}\n"
                                "int32_t FFX_Init(void*) { return atexit(Done) == 0; }\n"
                                "void FFX_Render(void* fb, float t) {\n"
                                "    volatile unsigned __int128 unit = (unsigned __int128)1 << 64;\n"
                                "    const unsigned __int128 big = ((unsigned __int128)0x445566 << 64) + 7;\n"
                                "    const std::string name(40, 'x');\n"
                                "    const uint32_t colour = 0xFF000000u + (uint32_t)(big / unit) +\n"
                                "        (uint32_t)(name.size() - 40) + (uint32_t)lround(sin(t) * 0.0);\n"
                                "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) ((uint32_t*)fb)[i] = colour;\n"
                                "}\n"
                                "void FFX_Close(void) {}\n";

TEST_F(Live, AModuleFindsTheLibrariesItCallsInTheRunner)
{
    Write(kLibrariesEffect);
    Configure();
    ::source = Live::source;
    EXPECT_EQ(Walk({{0x445566, false, ""}}, WriteSource), 0u);
}

// Editors that save by writing a new file and renaming it over the old one.
void RenameOverSource(const std::string& text)
{
    std::ofstream(source + ".new") << text;
    std::rename((source + ".new").c_str(), source.c_str());
}

TEST_F(Live, ASaveByRenameIsASave)
{
    Write(Effect("0xFF112233"));
    Configure();
    ::source = Live::source;
    EXPECT_EQ(Walk({{0x112233, false, Effect("0xFF445566")}, {0x445566, false, ""}}, RenameOverSource), 1u);
}

// A module left older than its source (an earlier session's) is built before it runs.
TEST_F(Live, AModuleOlderThanItsSourceIsBuiltBeforeItRuns)
{
    Write(Effect("0xFF112233"));
    Configure();
    Write(Effect("0xFF445566"));
    const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(module.c_str(), past), 0);
    ::source = Live::source;
    EXPECT_EQ(Walk({{0x445566, false, ""}}, WriteSource), 0u);
}

// An effect whose picture is the time it was given, in milliseconds: each frame shows
// which time it had.
const char kTimeEffect[] = "#include \"fx.h\"\n"
                           "int32_t FFX_Init(void*) { return 1; }\n"
                           "void FFX_Render(void* fb, float t) {\n"
                           "    const uint32_t ms = (uint32_t)(t * 1000.0f + 0.5f);\n"
                           "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) ((uint32_t*)fb)[i] = ms;\n"
                           "}\n"
                           "void FFX_Close(void) {}\n";

// Runs the runner for `frames` frames, the clock on 16 ms after each: the time each frame
// shows (the time effects draw it at the centre), in ms; [0] is 0, before the first frame.
std::vector<int64_t> TimesShown(uint64_t frames)
{
    std::vector<int64_t> ms(1, 0);
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        ms.push_back(PixelAt(platform::Capture(headless::Front()), 160, 100) & 0xFFFFFF);
        if (n == frames)
            headless::RequestClose();
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    headless::OnPresent(nullptr);
    return ms;
}

// The writer's keys change the time the effect is given, and nothing else.
TEST_F(Live, KeysPauseStepSeekSpeedAndLoopTheEffectsTime)
{
    Write(kTimeEffect);
    Configure();
    using backend::Key;
    using headless::KeyDown;
    headless::Script({KeyDown(Key::P).At(10), KeyDown(Key::Right).At(15), KeyDown(Key::Up).At(20),
                      KeyDown(Key::Left).At(25), KeyDown(Key::Digit0).At(30), KeyDown(Key::P).At(35),
                      KeyDown(Key::Digit2).At(35), KeyDown(Key::Digit5).At(45), KeyDown(Key::Digit3).At(55),
                      KeyDown(Key::L).At(60), KeyDown(Key::L).At(70)});
    const std::vector<int64_t> ms = TimesShown(100);
    ASSERT_EQ(ms.size(), 101u);
    auto near = [](int64_t a, int64_t b) { return a - b <= 1 && b - a <= 1; };
    for (int n = 2; n <= 10; n++)
        EXPECT_TRUE(near(ms[n] - ms[n - 1], 16)) << "running at 1x, frame " << n;
    for (int n = 12; n <= 15; n++)
        EXPECT_EQ(ms[n], ms[11]) << "paused, frame " << n;
    EXPECT_TRUE(near(ms[16] - ms[15], 17)) << "a frame forward";
    EXPECT_TRUE(near(ms[21] - ms[20], 1000)) << "a second forward";
    EXPECT_TRUE(near(ms[26] - ms[25], -17)) << "a frame back";
    EXPECT_EQ(ms[31], 0) << "back to the start";
    for (int n = 37; n <= 45; n++)
        EXPECT_TRUE(near(ms[n] - ms[n - 1], 8)) << "at x1/2, frame " << n;
    for (int n = 47; n <= 55; n++)
        EXPECT_TRUE(near(ms[n] - ms[n - 1], 64)) << "at x4, frame " << n;
    for (int n = 57; n <= 60; n++)
        EXPECT_TRUE(near(ms[n] - ms[n - 1], 16)) << "at x1 again, frame " << n;
    const int64_t a = ms[60], b = ms[70];
    EXPECT_TRUE(near(ms[71] - a, 16)) << "B goes back to A, and on from there";
    for (int n = 71; n <= 100; n++)
        EXPECT_TRUE(ms[n] >= a - 1 && ms[n] <= b + 1) << "inside the loop, frame " << n;
}

// An effect that ends (FX_End at 0.2 s) leaves the runner up, held at that frame and saying
// so; 0 plays it again from the start.
TEST_F(Live, AnEffectThatEndsIsHeldAtItsEndUntilZeroPlaysItAgain)
{
    Write("#include \"fx.h\"\n"
          "int32_t FFX_Init(void*) { return 1; }\n"
          "void FFX_Render(void* fb, float t) {\n"
          "    const uint32_t ms = (uint32_t)(t * 1000.0f + 0.5f);\n"
          "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) ((uint32_t*)fb)[i] = ms;\n"
          "    if (t >= 0.2f) FX_End();\n"
          "}\n"
          "void FFX_Close(void) {}\n");
    Configure();
    headless::Script({headless::KeyDown(backend::Key::Digit0).At(40)});
    testing::internal::CaptureStderr();
    const std::vector<int64_t> ms = TimesShown(50);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ms.size(), 51u);
    const int ended = (int)(std::find_if(ms.begin() + 1, ms.end(), [](int64_t t) { return t >= 200; }) - ms.begin());
    ASSERT_LT(ended, 30);
    for (int n = ended; n <= 40; n++)
        EXPECT_EQ(ms[n], ms[ended]) << "held at the end, frame " << n;
    EXPECT_LE(ms[41], 16) << "0: from the start";
    EXPECT_GT(ms[45], ms[41]) << "and playing";
    char line[96];
    snprintf(line, sizeof line, "live: solid: the effect ended (FX_End) at %.2f s: 0 plays it again\n", ms[ended] / 1000.0);
    EXPECT_NE(said.find(line), std::string::npos) << said;
}

// stderr a pipe that is full and that nobody reads (a paused pager): the frames go on and the
// window closes; the lines come out once it is read again.
TEST_F(Live, AStderrNobodyReadsNeverHoldsAFrame)
{
    Write("#include \"fx.h\"\n"
          "int32_t FFX_Init(void*) { return 1; }\n"
          "void FFX_Render(void*, float t) { if (t >= 0.1f) FX_End(); }\n"
          "void FFX_Close(void) {}\n");
    Configure();
    int pager[2];
    ASSERT_EQ(pipe2(pager, O_CLOEXEC | O_NONBLOCK), 0);
    while (write(pager[1], std::string(4096, '.').data(), 4096) > 0) {
    }
    fcntl(pager[1], F_SETFL, 0);  // full, and a write waits: as the runner finds a stopped pager's pipe
    const int stderrBefore = dup(STDERR_FILENO);
    dup2(pager[1], STDERR_FILENO);
    const std::vector<int64_t> ms = TimesShown(40);
    dup2(stderrBefore, STDERR_FILENO);
    close(stderrBefore);
    close(pager[1]);
    EXPECT_EQ(ms.size(), 41u) << "every frame and the close, the pipe full";
    std::string read;
    char buffer[4096];
    for (int polls = 0; polls < 2000 && read.find("0 plays it again\n") == std::string::npos; polls++) {
        const ssize_t n = ::read(pager[0], buffer, sizeof buffer);
        if (n > 0)
            read.append(buffer, (size_t)n);
        else
            usleep(10000);
    }
    close(pager[0]);
    EXPECT_NE(read.find("live: solid: the effect ended (FX_End) at "), std::string::npos) << "the line, once read";
}

// A program with music is held at its music's end (20 s here), and says so.
TEST_F(Live, AtTheMusicsEndTheRunnerIsHeldThere)
{
    Write(kTimeEffect);
    live::Settings settings = Settings();
    settings.music = FX_TEST_CLICKS;
    Configure(settings);
    std::vector<headless::Event> keys;
    for (uint64_t n = 2; n < 22; n++)
        keys.push_back(headless::KeyDown(backend::Key::Up).At(n));  // a second forward each
    headless::Script(keys);
    testing::internal::CaptureStderr();
    const std::vector<int64_t> ms = TimesShown(40);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ms.size(), 41u);
    const int64_t end = ms[30];
    EXPECT_GE(end, 20000);
    EXPECT_LT(end, 20400);
    for (int n = 30; n <= 40; n++)
        EXPECT_EQ(ms[n], end) << "held at the end, frame " << n;
    EXPECT_NE(said.find("live: solid: the music ended at 20."), std::string::npos) << said;
}

// S writes the picture as shown; G and M the next half second of the effect from the
// time they were pressed, 60 frames a second, while the frames go on (one at a time).
TEST_F(Live, PicturesAndRecordingsOfTheEffectAtItsTime)
{
    Write(kTimeEffect);
    Configure(Settings(0.3, 0.5));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    using backend::Key;
    headless::Script({headless::KeyDown(Key::S).At(5), headless::KeyDown(Key::G).At(10)});
    auto written = [&](const char* extension) -> std::string {
        std::error_code none;  // no folder yet: nothing written
        for (const auto& e : fs::directory_iterator(dir / "effect" / "captures", none))
            if (e.path().extension() == extension && e.path().filename().string().rfind("solid-", 0) == 0)
                return e.path().string();
        return "";
    };
    std::vector<uint32_t> ms(1, 0);
    const double deadline = Seconds() + 40;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        ms.push_back(PixelAt(platform::Capture(headless::Front()), 160, 120) & 0xFFFFFF);
        // M until the GIF's thread is done and the video is under way.
        if (n % 200 == 0 && !written(".gif").empty() && written(".mp4").empty())
            headless::Script({headless::KeyDown(Key::M)});
        if (!written(".mp4").empty() || Seconds() > deadline)
            headless::RequestClose();
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_GT(ms.size(), 11u);

    int w = 0, h = 0;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, written(".png").c_str())) << "no picture";
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> picture(PNG_IMAGE_SIZE(png) / 4);
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, picture.data(), 0, nullptr));
    w = (int)png.width;
    h = (int)png.height;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(picture[120 * 320 + 160] & 0xFFFFFF, ms[6]) << "the frame shown after S";

    int error = 0;
    GifFileType* gif = DGifOpenFileName(written(".gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << "no GIF";
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 20) << "30 frames at 60 Hz: two of every three";
    EXPECT_EQ(gif->SWidth, 320) << "a GIF's pixels one to one";
    const SavedImage& first = gif->SavedImages[0];
    const GifColorType c = first.ImageDesc.ColorMap->Colors[first.RasterBits[120 * 320 + 160]];
    EXPECT_EQ((uint32_t)c.Red << 16 | (uint32_t)c.Green << 8 | c.Blue, ms[10]) << "from the time G was pressed";
    DGifCloseFile(gif, &error);

    AVFormatContext* video = nullptr;
    ASSERT_EQ(avformat_open_input(&video, written(".mp4").c_str(), nullptr, nullptr), 0) << "no MP4";
    avformat_find_stream_info(video, nullptr);
    EXPECT_NEAR((double)video->duration / AV_TIME_BASE, 0.5, 0.001);
    EXPECT_EQ(video->streams[0]->codecpar->width, 640) << "an MP4's pixels two by two";
    EXPECT_EQ(fs::file_size(module + ".ffmpeg.log"), 0u) << "FFmpeg said nothing, to its log";
    avformat_close_input(&video);
}

// The music as decoded, stereo frames.
std::vector<int16_t> DecodedMusic(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    live::MusicReader reader(std::make_shared<std::vector<unsigned char>>(file.begin(), file.end()));
    std::vector<int16_t> all((size_t)reader.Rate() * 21 * 2);
    reader.Read(0, all.data(), (int32_t)(all.size() / 2));
    return all;
}

// Where in the music, within 50 ms of `near` seconds, a run of 256 stereo frames is, in
// seconds; -1 where it is not. (A steady tone can repeat itself exactly elsewhere.)
double FoundNear(const std::vector<int16_t>& music, const int16_t* frames, double near)
{
    const size_t count = 256;
    const size_t from = (size_t)std::max(0.0, (near - 0.05) * 44100), to = (size_t)((near + 0.05) * 44100);
    for (size_t at = from; at <= to && (at + count) * 2 <= music.size(); at++)
        if (std::equal(frames, frames + count * 2, music.begin() + (ptrdiff_t)at * 2))
            return (double)at / 44100;
    return -1;
}

// The music plays at the effect's time: a pause holds it, x2 mutes it, a second forward and
// the loop move it there, and M's video carries it.
TEST_F(Live, TheMusicFollowsTheTimeKeys)
{
    Write(kTimeEffect);
    live::Settings settings = Settings(0.3, 0.5);
    settings.music = FX_TEST_CLICKS;
    Configure(settings);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    headless::KeepSound(true);
    using backend::Key;
    using headless::KeyDown;
    headless::Script({KeyDown(Key::P).At(20), KeyDown(Key::P).At(30), KeyDown(Key::Up).At(40),
                      KeyDown(Key::Digit5).At(50), KeyDown(Key::Digit3).At(60), KeyDown(Key::M).At(70)});
    std::vector<uint32_t> ms(1, 0);
    std::vector<size_t> given(1, 0);  // stereo frames given to the device by frame n
    std::vector<size_t> clears;
    headless::SetFrameLimit(UINT64_MAX);
    std::string video;
    const double deadline = Seconds() + 40;
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        ms.push_back(PixelAt(platform::Capture(headless::Front()), 160, 120) & 0xFFFFFF);
        given.push_back(headless::SoundFramesGiven());
        clears = headless::SoundCleared();
        std::error_code none;
        for (const auto& e : fs::directory_iterator(dir / "effect" / "captures", none))
            if (e.path().extension() == ".mp4")
                video = e.path().string();
        if ((n > 75 && !video.empty()) || Seconds() > deadline)
            headless::RequestClose();
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_GT(ms.size(), 75u);
    EXPECT_EQ(headless::SoundRate(), 44100);

    for (int n = 22; n <= 30; n++)
        EXPECT_EQ(given[n], given[21]) << "paused: nothing more is played, frame " << n;
    for (int n = 52; n <= 60; n++)
        EXPECT_EQ(given[n], given[51]) << "at x4: muted, frame " << n;
    const std::vector<int16_t> music = DecodedMusic(FX_TEST_CLICKS);
    const std::vector<int16_t> sound = headless::SoundGiven();
    ASSERT_GE(clears.size(), 3u) << "the start, a second forward, back to x1";
    // After each jump, the music from the effect's time then (within a frame).
    for (size_t i = 0; i < clears.size(); i++) {
        size_t n = 1;
        while (n + 1 < given.size() && given[n] <= clears[i])
            n++;
        ASSERT_GE(sound.size() / 2, clears[i] + 256);
        const double at = FoundNear(music, sound.data() + clears[i] * 2, ms[n] / 1000.0);
        EXPECT_NEAR(at, ms[n] / 1000.0, 0.02) << "jump " << i << ", shown at frame " << n;
    }
    ASSERT_FALSE(video.empty()) << "no MP4";
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, video.c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(format, nullptr);
    EXPECT_GE(av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0), 0) << "M's video has the music";
    avformat_close_input(&format);
}

// A saved music file is taken at the same time, once the build has it; a save of the effect
// leaves the music as it plays.
TEST_F(Live, ASavedMusicFileIsTakenAtTheSameTime)
{
    Write(kTimeEffect);
    const std::string music = (dir / "effect" / "music.ogg").string();
    fs::copy_file(FX_TEST_CLICKS, music);
    live::Settings settings = Settings();
    settings.music = music;
    Configure(settings);
    headless::KeepSound(true);
    std::vector<uint32_t> ms(1, 0);
    std::vector<size_t> given(1, 0);
    size_t clearsBeforeSave = 0, clearsAfterSave = 0;
    const double deadline = Seconds() + 60;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        ms.push_back(PixelAt(platform::Capture(headless::Front()), 160, 120) & 0xFFFFFF);
        given.push_back(headless::SoundFramesGiven());
        if (n == 10) {
            clearsBeforeSave = headless::SoundCleared().size();
            Write(kTimeEffect);  // the effect again: the music plays on
        }
        if (n == 40) {
            clearsAfterSave = headless::SoundCleared().size();
            const std::string part = music + ".part";
            fs::copy_file(FX_TEST_HIGH, part);
            fs::rename(part, music);
        }
        if ((n > 40 && headless::SoundCleared().size() > clearsAfterSave && n % 10 == 0) || Seconds() > deadline)
            headless::RequestClose();
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(clearsAfterSave, clearsBeforeSave) << "a save of the effect moves nothing in the music";
    const std::vector<size_t> clears = headless::SoundCleared();
    ASSERT_GE(clears.size(), clearsAfterSave + 1) << "the new music never came";
    const size_t at = clears[clearsAfterSave];
    size_t n = 1;
    while (n + 1 < given.size() && given[n] <= at)
        n++;
    const std::vector<int16_t> high = DecodedMusic(FX_TEST_HIGH);
    const std::vector<int16_t> sound = headless::SoundGiven();
    ASSERT_GE(sound.size() / 2, at + 256);
    EXPECT_NEAR(FoundNear(high, sound.data() + at * 2, ms[n] / 1000.0), ms[n] / 1000.0, 0.02) << "the new music at the time";
}

// The tracks file is read again when saved, with no build: the effect reads the new values
// from the next frame; a file that is wrong is said in one line and the last good stays.
TEST_F(Live, ASavedTracksFileIsReadAtOnce)
{
    Write(TrackValue("flash", "1000.0f"));
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    auto save = [&](const std::string& text) {
        std::ofstream(tracks + ".part") << text;
        fs::rename(tracks + ".part", tracks);
    };
    save("track flash\n0 0.25 step\n");
    live::Settings settings = Settings();
    settings.tracks = tracks;
    Configure(settings);
    std::string tooMany = "track flash\n0 0.125 step\ntrack many\n";
    for (int32_t row = 0; tooMany.size() < (16 << 20); row++)
        tooMany += std::to_string(row) + " 1 step\n";
    std::vector<uint32_t> shown(1, 0);
    std::vector<bool> message(1, false);
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        const platform::Picture picture = platform::Capture(headless::Front());
        shown.push_back(PixelAt(picture, 160, 120) & 0xFFFFFF);
        message.push_back(ShowsMessage());
        if (n == 10)
            save("# changed\ntrack flash\n0 0.75 step\n");
        if (n == 20)
            save("track flash\n4 1 step\n2 0 step\n");
        if (n == 30)
            save("track flash\n0 0.5 step\n");
        if (n == 40)
            save(tooMany);
        if (n == 50)
            headless::RequestClose();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(shown.size(), 51u);
    EXPECT_EQ(shown[5], 250u) << "the file's tracks";
    EXPECT_EQ(shown[12], 750u) << "saved at frame 10, read before the next frame";
    EXPECT_EQ(shown[30], 750u) << "a wrong file leaves the last good tracks";
    EXPECT_TRUE(message[30]) << "and says so over the picture";
    EXPECT_EQ(shown[32], 500u) << "the file mended";
    EXPECT_FALSE(message[32]) << "what was wrong in it is no longer shown";
    EXPECT_EQ(shown[50], 500u) << "tracks too many for the effect's process leave it the ones before";
    EXPECT_NE(said.find("sync.txt:3: row 2 comes after row 4: rows rise within a track; the tracks before it stay"),
              std::string::npos) << said;
    const size_t tooManyAt = said.find("the tracks are too many");
    EXPECT_NE(tooManyAt, std::string::npos) << said;
    EXPECT_EQ(said.find("the tracks are too many", tooManyAt + 1), std::string::npos) << "said once, not each frame";
    EXPECT_EQ(said.find("new code on screen"), std::string::npos) << "no build";
}

// A writer that truncates the tracks file, waits, then writes it (as some editors save): the
// file is read once closed, never between, so no frame reads a track that is not there.
TEST_F(Live, ATracksFileIsReadWhenItsWriterHasClosedIt)
{
    Write(TrackValue("scene", "1.0f"));
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    std::ofstream(tracks) << "# the scene\ntrack scene\n0 1 step\n";
    live::Settings settings = Settings();
    settings.tracks = tracks;
    Configure(settings);
    std::atomic<int> saved{0};
    std::atomic<bool> shownFirst{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !shownFirst; i++)
            usleep(10 * 1000);
        for (int save = 2; save <= 51; save++) {
            const int fd = open(tracks.c_str(), O_WRONLY | O_TRUNC);
            usleep(20 * 1000);  // frames go by with the file empty
            const std::string text = "# the scene\ntrack scene\n0 " + std::to_string(save) + " step\n";
            if (write(fd, text.data(), text.size()) != (ssize_t)text.size())
                ADD_FAILURE() << "the test could not write its tracks";
            close(fd);
            saved = save;
            usleep(10 * 1000);
        }
    });
    std::vector<uint32_t> shown;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t) {
        headless::AdvanceClock(16);
        shown.push_back(PixelAt(platform::Capture(headless::Front()), 160, 120) & 0xFFFFFF);
        shownFirst = shownFirst || shown.back() == 1;
        if (saved == 51 && shown.back() == 51)
            headless::RequestClose();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    writer.join();
    const auto first = std::find(shown.begin(), shown.end(), 1u);  // before it, the effect's first frames
    EXPECT_EQ(std::count(first, shown.end(), 0u), 0) << "frames whose track read 0, of " << shown.size();
    EXPECT_EQ(said.find("no track 'scene'"), std::string::npos) << said;
}

// The grid's level column: each row's peak in the music, its beats standing out (the test
// music: a tone at a quarter of full scale, clicks at full scale at 1, 2.5 and 4 s).
TEST(LiveGridLevel, EachRowsPeakShowsTheBeats)
{
    std::ifstream in(FX_TEST_CLICKS, std::ios::binary);
    const live::Music music = std::make_shared<const std::vector<unsigned char>>(
        (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    live::Grid grid;
    const TRACKS_Set tempo;  // 120 bpm, 4 rows a beat: 8 rows a second
    const struct {
        int64_t row;
        float low, high;
    } rows[] = {{4, 0.2f, 0.3f}, {8, 0.9f, 1.0f}, {12, 0.2f, 0.3f}, {20, 0.9f, 1.0f}, {32, 0.9f, 1.0f}, {-1, 0, 0}};
    for (const auto& r : rows) {
        const float level = live::GRID_Level(&grid, music, tempo, r.row);
        EXPECT_GE(level, r.low) << "row " << r.row;
        EXPECT_LE(level, r.high) << "row " << r.row;
    }
    EXPECT_EQ(live::GRID_Level(&grid, nullptr, tempo, 8), 0.0f) << "no music";
    EXPECT_EQ(live::GRID_Level(&grid, music, tempo, 8 * 3600), 0.0f) << "after its end";
}

// The music's device fails while it plays, then a folder takes the music file's place: each is
// said once, and the frames go on, the time by the clock.
TEST_F(Live, TheMusicsDeviceFailingAndAFolderInItsPlaceAreSaid)
{
    Write(kTimeEffect);
    const std::string music = (dir / "effect" / "music.ogg").string();
    fs::copy_file(FX_TEST_CLICKS, music);
    live::Settings settings = Settings();
    settings.music = music;
    Configure(settings);
    headless::FailCalls(FaultPoint::WaveOutWrite, 20, 1 << 30);
    std::vector<uint32_t> ms(1, 0);
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        ms.push_back(PixelAt(platform::Capture(headless::Front()), 160, 120) & 0xFFFFFF);
        if (n == 60) {
            fs::remove(music);
            fs::create_directory(music);
        }
        if (n == 90)
            headless::RequestClose();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string failed = "the sound device failed: the music stays silent, and the time is the clock's";
    const std::string folder = "the music " + music + " is a folder now, not a sound file; the music before it goes on";
    ASSERT_NE(said.find(failed), std::string::npos) << said;
    EXPECT_EQ(said.find(failed, said.find(failed) + 1), std::string::npos) << "once";
    ASSERT_NE(said.find(folder), std::string::npos) << said;
    EXPECT_EQ(said.find(folder, said.find(folder) + 1), std::string::npos) << "once";
    EXPECT_GT(ms[90], ms[70]) << "the time goes on";
}

// A music file saved while it plays: the old music's bytes live until the device's side has
// left them. That side (its own thread, woken as the device plays) decodes the old stream until
// the next frame swaps the new one in.
TEST(LivePlayer, TheOldMusicLivesUntilTheDeviceHasLeftIt)
{
    const fs::path dir = fs::temp_directory_path() / ("live_player_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path music = dir / "music.ogg";
    fs::copy_file(FX_TEST_CLICKS, music);
    // The player lives as the runner's does, for the process (its device's side with it).
    static live::Player& p = *new live::Player;
    p.file = music.string();
    ASSERT_EQ(live::PLAYER_Load(&p), "");
    live::PLAYER_Follow(&p, 0, true);
    fs::copy_file(FX_TEST_HIGH, dir / "new.ogg");
    fs::rename(dir / "new.ogg", music);
    ASSERT_EQ(live::PLAYER_Load(&p), "") << "taken at the next frame";
    // The device plays two seconds; its side refills each block it played, from the old stream.
    const auto decoded = [&] {
        EnterCriticalSection(&p.feed.lock);
        const int offset = stb_vorbis_get_sample_offset(p.feed.stream);
        LeaveCriticalSection(&p.feed.lock);
        return offset;
    };
    for (int step = 0; step < 20; step++) {
        const int before = decoded();
        headless::AdvanceClock(100);
        for (int wait = 0; wait < 3000 && decoded() == before; wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(decoded(), before) << "the device's side refills as it plays";
    }
    live::PLAYER_Follow(&p, 2.0, true);
    EXPECT_EQ(p.playing, p.music) << "the new music plays, and only it is kept";
    fs::remove_all(dir);
}

// T splits the window: the picture at ×3 on the left of a 1920 × 1080 window, never drawn
// over (the layer clear there), the tracks opaque beside it; T again, the picture as the
// back-end places it (×4, centred) and the layer clear but for the text under it.
TEST_F(Live, TShowsTheTracksBesideThePicture)
{
    Write(Effect("0xFF808080"));
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    std::ofstream(tracks) << "track flash\n0 1 step\n";
    live::Settings settings = Settings();
    settings.tracks = tracks;
    Configure(settings);
    headless::Script({headless::KeyDown(backend::Key::T).At(5), headless::KeyDown(backend::Key::T).At(10)});
    struct Seen {
        core::Placement picture;
        uint32_t overPicture, overPanel;  // the layer at the picture's centre, at the panel's
        uint32_t frame;                   // the picture's own centre
    };
    std::vector<Seen> seen;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        const platform::Picture& layer = headless::LayerShown();
        const core::Placement p = headless::PictureShownAt();
        const auto at = [&](int x, int y) { return layer.pixels[(size_t)y * (size_t)layer.width + (size_t)x]; };
        seen.push_back({p, at(p.x + p.width / 2, p.y + p.height / 2), at(1900, 500),
                        Centre(platform::Capture(headless::Front()))});
        if (n == 15)
            headless::RequestClose();
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(seen.size(), 15u);
    const auto placed = [](const core::Placement& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) + "x" + std::to_string(p.height);
    };
    EXPECT_EQ(placed(seen[3].picture), "320,60 1280x960") << "no tracks: as the back-end places it";
    EXPECT_EQ(placed(seen[7].picture), "0,180 960x720") << "the tracks beside: x3 on the left half";
    EXPECT_EQ(placed(seen[13].picture), "320,60 1280x960") << "hidden again";
    for (size_t i : {3, 7, 13}) {
        EXPECT_EQ(seen[i].overPicture, 0u) << "frame " << i << ": nothing over the picture";
        EXPECT_EQ(seen[i].frame, 0x808080u) << "frame " << i << ": the picture as drawn";
    }
    EXPECT_EQ(seen[7].overPanel >> 24, 0xFFu) << "the panel is opaque";
    EXPECT_EQ(seen[13].overPanel, 0u) << "and gone";
}

// Keys typed with the tracks shown: each change is the next frame's picture; Ctrl-S writes the
// file's key lines alone; a file saved meanwhile by another hand is said and waits until Ctrl-R.
TEST_F(Live, TracksEditedInTheWindowShowAtTheNextFrameAndSaveTheirKeyLines)
{
    Write("#include \"fx.h\"\n#include \"fxsync.h\"\n"
          "int32_t FFX_Init(void*) { return 1; }\n"
          "void FFX_Render(void* fb, float) {\n"
          "    const uint32_t v = (uint32_t)(SYNC_Track(\"flash\") * 1000.0f + 0.5f);\n"
          "    const uint32_t w = (uint32_t)(SYNC_Track(\"cam:shake\") * 1000.0f + 0.5f);\n"
          "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) ((uint32_t*)fb)[i] = i < FX_WIDTH * 120 ? v : w;\n"
          "}\n"
          "void FFX_Close(void) {}\n");
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    const std::string written = "# The demo's tracks\nbpm 120\nrows-per-beat 4\n\ntrack flash\n# the start\n"
                                "0 0.25 step\n\n# the end\ntrack zoom\n";
    std::ofstream(tracks) << written;
    live::Settings settings = Settings();
    settings.tracks = tracks;
    Configure(settings);
    using backend::Key;
    using headless::KeyDown;
    const uint8_t ctrl = backend::kCtrl;
    std::vector<headless::Event> keys = {KeyDown(Key::T).At(3), KeyDown(Key::Space).At(3),
                                         KeyDown(Key::Digit0).At(5), KeyDown(Key::Period).At(5),
                                         KeyDown(Key::Digit5).At(5), KeyDown(Key::Enter).At(5)};
    for (int row = 0; row < 8; row++)
        keys.push_back(KeyDown(Key::Down).At(7));
    keys.insert(keys.end(), {KeyDown(Key::Digit1).At(7), KeyDown(Key::Enter).At(7), KeyDown(Key::S).With(ctrl).At(9),
                             KeyDown(Key::Plus).At(11), KeyDown(Key::R).With(ctrl).At(19),
                             KeyDown(Key::R).With(ctrl).At(20),
                             // the name the effect asked for that the file lacks: a key there adds it
                             KeyDown(Key::Right).At(22), KeyDown(Key::Digit3).At(22), KeyDown(Key::Enter).At(22),
                             KeyDown(Key::S).With(ctrl).At(24)});
    headless::Script(keys);
    std::vector<uint32_t> shown(1, 0), shake(1, 0);
    std::string saved, savedAgain;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        const platform::Picture picture = platform::Capture(headless::Front());
        shown.push_back(PixelAt(picture, 300, 10) & 0xFFFFFF);
        shake.push_back(PixelAt(picture, 300, 230) & 0xFFFFFF);
        if (n == 10 || n == 26) {
            std::stringstream text;
            text << std::ifstream(tracks).rdbuf();
            (n == 10 ? saved : savedAgain) = text.str();
        }
        if (n == 12) {  // saved by another hand, while the window's +0.1 is not saved
            std::ofstream(tracks + ".part") << "track flash\n0 0.75 step\n";
            fs::rename(tracks + ".part", tracks);
        }
        if (n == 26)
            headless::RequestClose();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(shown.size(), 27u);
    EXPECT_EQ(shown[4], 250u) << "the file's";
    EXPECT_EQ(shown[6], 500u) << "0.5 set at row 0 shows at the next frame";
    EXPECT_EQ(shown[8], 1000u) << "eight rows down, 1 set there";
    EXPECT_EQ(saved, "# The demo's tracks\nbpm 120\nrows-per-beat 4\n\ntrack flash\n# the start\n0 0.5 step\n8 1 step\n"
                     "\n# the end\ntrack zoom\n")
        << "Ctrl-S: the key lines changed, the rest as written";
    EXPECT_EQ(shown[12], 1100u) << "+ nudges it by 0.1";
    EXPECT_EQ(shown[19], 1100u) << "the file saved meanwhile waits";
    EXPECT_EQ(shown[20], 1100u) << "Ctrl-R with a change unsaved: asked again";
    EXPECT_EQ(shown[22], 750u) << "Ctrl-R again: the file's";
    EXPECT_EQ(shake[22], 0u);
    EXPECT_EQ(shake[24], 3000u) << "a key on the name the effect asked for";
    EXPECT_EQ(savedAgain, "track flash\n0 0.75 step\ntrack cam:shake\n8 3 step\n") << "and the track added at the end";
    EXPECT_NE(said.find("sync.txt changed on disk while the tracks were edited here: Ctrl-S writes these into it, "
                        "Ctrl-R takes the file's"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("saved the tracks to " + tracks), std::string::npos) << said;
    EXPECT_NE(said.find("Ctrl-R again drops 1 unsaved change\n"), std::string::npos) << said;
}

// The pointer over the tracks (1920 x 1080): a click on a cell takes the cursor and the time
// there, the wheel scrolls the rows; in the curve view a key dragged changes its value, with
// Shift its row, each drag one undo step. The effect draws the track's value.
TEST_F(Live, ThePointerMovesTheCursorAndDragsKeysInTheCurveView)
{
    Write(TrackValue("flash", "1000.0f"));
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    std::ofstream(tracks) << "track flash\n0 0 linear\n8 1 linear\n";
    live::Settings settings = Settings();
    settings.tracks = tracks;
    Configure(settings);
    // Where the runner draws: the grid's cells beside the picture, 62 rows around the time's.
    const live::StudioLayout layout = live::STUDIO_Layout(1920, 1080, 320, 240, true);
    const int cw = 6, ch = 16;
    const live::Rect cells{layout.grid.x + live::kGridLabel * cw, layout.grid.y + 2 * ch,
                           layout.grid.width - live::kGridLabel * cw, layout.rows * ch};
    const auto rowY = [&](int64_t row, int64_t now) { return cells.y + (int)(row - (now - layout.rows / 2)) * ch + ch / 2; };
    const auto axesWith = [&](float value, int64_t now) {
        static TRACKS_Track flash;
        flash = {"flash", {{0, 0.0f, TRACKS_LINEAR}, {8, value, TRACKS_LINEAR}}};
        return live::CURVE_Axes({&flash}, now - layout.rows / 2, layout.rows, ch, cells);
    };
    const live::CurveAxes before = axesWith(1.0f, 4);
    const int half = live::CURVE_X(before, 0.5);
    const float dragged = (float)live::CURVE_Value(before, half);
    const live::CurveAxes after = axesWith(dragged, 4);
    const int keyX = live::CURVE_X(after, dragged);
    using backend::Key;
    using headless::KeyDown;
    headless::Script({KeyDown(Key::P).At(2), KeyDown(Key::T).At(2),
                      headless::Button(cells.x + 10, rowY(8, 0), true).At(4),
                      headless::Button(cells.x + 10, rowY(8, 0), false).At(4),
                      headless::Wheel(1500, 500, 1).At(6),
                      KeyDown(Key::C).At(8),
                      headless::Button(live::CURVE_X(before, 1.0), rowY(8, 4), true).At(10),
                      headless::PointerMove(half, rowY(8, 4), true).At(11),
                      headless::Button(half, rowY(8, 4), false).At(12),
                      headless::Button(keyX, rowY(8, 4), true, backend::kShift).At(14),
                      headless::PointerMove(keyX, rowY(6, 4), true).At(15),
                      headless::Button(keyX, rowY(6, 4), false).At(16),
                      KeyDown(Key::Z).With(backend::kCtrl).At(18),
                      KeyDown(Key::Z).With(backend::kCtrl).At(20)});
    std::vector<uint32_t> shown(1, 0);
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        shown.push_back(Centre(platform::Capture(headless::Front())));
        if (n == 22)
            headless::RequestClose();
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(shown.size(), 23u);
    EXPECT_LT(shown[3], 100u) << "paused in row 0";
    EXPECT_EQ(shown[5], 1000u) << "a click on row 8's cell";
    EXPECT_EQ(shown[7], 500u) << "a notch of the wheel away: four rows up";
    EXPECT_NEAR(shown[13], dragged * 500.0, 1.0) << "row 8's key dragged to half way across";
    EXPECT_NEAR(shown[17], dragged * 4.0 / 6.0 * 1000.0, 1.0) << "and with Shift to row 6";
    EXPECT_EQ(shown[19], shown[13]) << "Ctrl-Z: the row's drag undone";
    EXPECT_EQ(shown[21], 500u) << "Ctrl-Z: the value's";
}

// A key held down over a production's tracks (5,000 tracks of 20 keys): 90 repeats of + at 30 a
// second never hold the frames (each a few milliseconds, the longest gap well under half a
// second), and once the key is let go nothing more changes: the repeats that queued up behind
// a slow frame come as one.
TEST_F(Live, AHeldKeyOverManyTracksNeverHoldsTheFrames)
{
    Write(TrackValue("t0", "100.0f"));
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    {
        std::ofstream out(tracks);
        for (int t = 0; t < 5000; t++) {
            out << "track t" << t << "\n";
            for (int row = 0; row < 20 * 4; row += 4)
                out << row << " 1 step\n";
        }
    }
    // The effect's first frame reads all 100,000 keys: longer than the tests' 0.3 s under the
    // sanitizers, which would end it (and leave the picture black).
    live::Settings settings = Settings(2.0);
    settings.tracks = tracks;
    Configure(settings);
    using backend::Key;
    headless::Script({headless::KeyDown(Key::T).At(2), headless::KeyDown(Key::Space).At(2)});
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now(), nextRepeat;
    double longest = 0;
    int repeats = 0;
    uint64_t let = 0;  // the frame at which the key was let go
    std::vector<uint32_t> shown(1, 0);
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);
        const Clock::time_point now = Clock::now();
        if (n > 4)  // past the start, which reads the file
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
        shown.push_back(PixelAt(platform::Capture(headless::Front()), 160, 120) & 0xFFFFFF);
        if (n == 4) {
            headless::Script({headless::KeyDown(Key::Plus)});
            nextRepeat = now + std::chrono::milliseconds(33);
        } else if (n > 4 && repeats < 90 && now >= nextRepeat) {
            headless::Script({headless::KeyRepeat(Key::Plus)});
            repeats++;
            nextRepeat += std::chrono::milliseconds(33);
        } else if (repeats == 90 && !let) {
            let = n;
        } else if (let && n == let + 10) {
            headless::RequestClose();
        }
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    RecordProperty("longestGapMs", (int)(longest * 1000));
    EXPECT_LT(longest, 0.5) << "the longest gap between two frames, in seconds";
    ASSERT_GT(let, 0u);
    EXPECT_EQ(shown[let + 1], shown.back()) << "nothing changes once the key is let go";
    EXPECT_GT(shown.back(), 100u + 50u) << "the held key nudged the value up (from 1 by 0.1 a repeat)";
}

// A sync editor for the tests: it listens on a port of its own, and each frame it takes a
// connection, reads what came and sends what the step asks for; every byte both ways is
// logged, as hex.
struct FakeEditor {
    int listener = -1, fd = -1;
    int port = 0;
    std::string in, log, unsent;
    int connections = 0;
    bool reading = true;  // false: what the runner sends stays in its socket
    FakeEditor()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int small = 4096;  // what it does not read fills its socket soon
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(listener, (sockaddr*)&a, sizeof a);
        listen(listener, 4);
        getsockname(listener, (sockaddr*)&a, &length);
        port = ntohs(a.sin_port);
    }
    ~FakeEditor()
    {
        close(fd);
        close(listener);
    }
    static std::string Hex(const std::string& bytes)
    {
        std::string text;
        char two[4];
        for (unsigned char c : bytes) {
            snprintf(two, sizeof two, "%02x", c);
            text += two;
        }
        return text;
    }
    void Poll()
    {
        if (fd < 0 && (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
            connections++;
            in.clear();
            log += "-- connection " + std::to_string(connections) + "\n";
            unsent.clear();
        }
        Flush();
        char buffer[4096];
        ssize_t n = -1;
        while (fd >= 0 && reading && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            in.append(buffer, (size_t)n);
            log += "runner > editor: " + Hex(std::string(buffer, (size_t)n)) + "\n";
        }
        if (fd >= 0 && n == 0) {  // the runner has dropped it: the next connection is taken
            close(fd);
            fd = -1;
            log += "-- the runner hangs up\n";
        }
    }
    void Send(const std::string& bytes)
    {
        log += "editor > runner: " + (bytes.size() > 64 ? std::to_string(bytes.size()) + " bytes" : Hex(bytes)) + "\n";
        unsent += bytes;
        Flush();
    }
    void Flush()  // what the socket did not take is sent with the next frames
    {
        const ssize_t n = fd < 0 || unsent.empty() ? 0 : send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL);
        unsent.erase(0, n > 0 ? (size_t)n : 0);
    }
    void Hang()
    {
        close(fd);
        fd = -1;
        log += "-- the editor hangs up\n";
    }
    static std::string U32(uint32_t v) { return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; }
    static std::string Key(uint32_t track, uint32_t row, float value, char type)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return std::string(1, 0) + U32(track) + U32(row) + U32(bits) + std::string(1, type);
    }
};

// The editor's keys change the picture, its row and pause are the time's, the runner's keys
// reach it as rows, its save writes the tracks file; it may go and come back, and what breaks
// the protocol drops it in one line, the session going on.
TEST_F(Live, ASyncEditorDrivesTheTracksAndTheTime)
{
    Write("#include \"fx.h\"\n#include \"fxsync.h\"\n"
          "int32_t FFX_Init(void*) { return 1; }\n"
          "void FFX_Render(void* fb, float t) {\n"
          "    uint32_t* p = (uint32_t*)fb;\n"
          "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT / 2; i++) p[i] = (uint32_t)(SYNC_Track(\"flash\") * 1000.0f + 0.5f);\n"
          "    for (int32_t i = FX_WIDTH * FX_HEIGHT / 2; i < FX_WIDTH * FX_HEIGHT; i++) p[i] = (uint32_t)(t * 1000.0f + 0.5f);\n"
          "}\n"
          "void FFX_Close(void) {}\n");
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    std::ofstream(tracks) << "bpm 120\nrows-per-beat 4\ntrack flash\n0 0.25 step\ntrack zoom\n0 1 step\n";
    FakeEditor editor;
    live::Settings settings = Settings();
    settings.tracks = tracks;
    settings.editor = "127.0.0.1:" + std::to_string(editor.port);
    settings.music = FX_TEST_CLICKS;
    Configure(settings);
    headless::KeepSound(true);
    size_t clearsAtRow80 = 0;
    const std::string hello = "hello, synctracker!", asks = std::string("\x02", 1) + FakeEditor::U32(5) + "flash" +
                                                                 std::string("\x02", 1) + FakeEditor::U32(4) + "zoom";
    // Each step waits (a bounded number of frames) for what it checks, then acts.
    uint32_t flash = 0, ms = 0;
    int step = 0;
    std::vector<std::string> failed;
    const double deadline = Seconds() + 60;
    double since = Seconds();
    auto next = [&] { step++; since = Seconds(); };
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t) {
        headless::AdvanceClock(16);
        const platform::Picture p = platform::Capture(headless::Front());
        flash = PixelAt(p, 10, 10) & 0xFFFFFF;
        ms = PixelAt(p, 160, 200) & 0xFFFFFF;
        editor.Poll();
        auto has = [&](const std::string& bytes) { return editor.in.find(bytes) != std::string::npos; };
        switch (step) {
        case 0:  // the greeting, then the tracks asked for in the file's order
            if (has(hello)) {
                editor.Send("hello, demo!");
                next();
            }
            break;
        case 1:
            if (has(asks)) {
                editor.Send(FakeEditor::Key(0, 0, 0.5f, 0));
                next();
            }
            break;
        case 2:  // the key reaches the picture; the editor moves the time to row 80 (10 s)
            if (flash == 500) {
                editor.Send(std::string("\x03", 1) + FakeEditor::U32(80));
                next();
            }
            break;
        case 3:  // the music has moved there too; the editor pauses, and the runner's Up key goes on a second
            if (ms >= 10000 && ms < 10100) {
                clearsAtRow80 = headless::SoundCleared().size();
                editor.Send(std::string("\x04\x01", 2));
                editor.in.clear();
                headless::Script({headless::KeyDown(backend::Key::Up).At(headless::FramesPresented() + 5)});
                next();
            }
            break;
        case 4:  // row 88 reaches the editor
            if (has(std::string("\x03", 1) + FakeEditor::U32(88))) {
                editor.Send(std::string("\x05", 1));  // save
                next();
            }
            break;
        case 5:
            if ([&] {
                    std::stringstream t;
                    t << std::ifstream(tracks).rdbuf();
                    return t.str().find("track flash\n0 0.5 step\n") != std::string::npos;
                }()) {
                editor.Send(FakeEditor::Key(0, 0, 0.75f, 1));  // not saved
                next();
            }
            break;
        case 6:  // the tracks edited in the window: told to the editor as set and delete key
            if (flash == 750) {
                using backend::Key;
                const uint64_t at = headless::FramesPresented() + 2;
                headless::Script({headless::KeyDown(Key::T).At(at), headless::KeyDown(Key::Digit2).At(at),
                                  headless::KeyDown(Key::Enter).At(at)});
                next();
            }
            break;
        case 7:
            if (has(FakeEditor::Key(0, 88, 2.0f, 1))) {
                headless::Script({headless::KeyDown(backend::Key::Delete), headless::KeyDown(backend::Key::T)});
                next();
            }
            break;
        case 8:
            if (has(std::string("\x01", 1) + FakeEditor::U32(0) + FakeEditor::U32(88))) {
                editor.Hang();  // the file's tracks again: 0.5
                next();
            }
            break;
        case 9:  // back: a second connection, which breaks the protocol
            if (flash == 500 && editor.fd >= 0 && has(hello)) {
                editor.in.clear();
                editor.Send("hello, demo!" + std::string("\x09", 1));
                next();
            }
            break;
        case 10:
            if (editor.connections == 3 && has(hello)) {
                editor.in.clear();
                editor.Send("hello, demo!" + FakeEditor::Key(7, 0, 1.0f, 0));  // a track never asked for
                next();
            }
            break;
        case 11:
            if (editor.connections == 4 && has(hello)) {
                editor.Send("hello, there");  // not the greeting
                next();
            }
            break;
        case 12:
            if (editor.connections == 5 && has(hello)) {
                editor.Send("hello, demo!" + std::string("\x02", 1) + FakeEditor::U32(10 << 20));  // a 10 MB name
                next();
            }
            break;
        case 13:
            if (editor.connections == 6)
                next();
            break;
        default: headless::RequestClose();
        }
        if (Seconds() > deadline || Seconds() - since > 20) {
            failed.push_back("stuck at step " + std::to_string(step) + " (flash " + std::to_string(flash) + ", " +
                             std::to_string(ms) + " ms)");
            headless::RequestClose();
        }
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    printf("%s", editor.log.c_str());
    EXPECT_EQ(failed, std::vector<std::string>{});
    // The music from 10 s on after the editor's row 80.
    const std::vector<size_t> clears = headless::SoundCleared();
    ASSERT_GE(clearsAtRow80, 1u);
    const size_t at = clears[clearsAtRow80 - 1];
    ASSERT_GE(headless::SoundGiven().size() / 2, at + 256);
    EXPECT_NEAR(FoundNear(DecodedMusic(FX_TEST_CLICKS), headless::SoundGiven().data() + at * 2, 10.0), 10.0, 0.02)
        << "the music follows the editor's row";
    for (const char* line : {
             "connected to the sync editor",
             "the sync editor saved the tracks to " ,
             "the sync editor went away; the tracks are the file's again until it is back",
             "the sync editor sent command 9, which is not one it sends: dropped",
             "the sync editor sent a key for track 7, which was never asked for: dropped",
             "the sync editor's greeting was not 'hello, demo!': dropped",
             "the sync editor sent command 2, which is not one it sends: dropped",
         })
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
}

// An editor that sends a command in two parts, a row past 2^31 - 1, a flood of saves or of
// keys: the parts are one command, the row drops it, a frame saves once and takes its share
// of keys, and a save writes a linked tracks file's target and through no planted link.
TEST_F(Live, ASyncEditorsFloodsAndFaultsCostAFrameItsShareAtMost)
{
    Write("#include \"fx.h\"\n#include \"fxsync.h\"\n"
          "int32_t FFX_Init(void*) { return 1; }\n"
          "void FFX_Render(void* fb, float) {\n"
          "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) ((uint32_t*)fb)[i] = (uint32_t)SYNC_Track(\"flash\");\n"
          "}\n"
          "void FFX_Close(void) {}\n");
    const fs::path real = dir / "kept" / "tracks.txt", outside = dir / "outside.txt";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "# the writer's\ntrack flash\n0 1 step\n";
    std::ofstream(outside) << "not the runner's\n";
    const fs::path tracks = dir / "effect" / "sync.txt";
    fs::create_symlink(real, tracks);
    fs::create_symlink(outside, tracks.string() + ".part");  // as a repository may carry
    const int writes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);  // each file the saves make
    inotify_add_watch(writes, real.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
    FakeEditor editor;
    live::Settings settings = Settings();
    settings.tracks = tracks.string();
    settings.editor = "127.0.0.1:" + std::to_string(editor.port);
    Configure(settings);
    const std::string key = FakeEditor::Key(0, 0, 2.0f, 0);
    std::string saves(5000, '\x05'), keys;
    for (uint32_t row = 1; row <= 20000; row++)
        keys += FakeEditor::Key(0, 100000 + row, 3.0f, 0);  // long after the time shown
    keys += FakeEditor::Key(0, 0, 4.0f, 0);
    uint32_t flash = 0;
    int step = 0;
    uint64_t frame = 0, floodSent = 0, floodTaken = 0;
    std::string failed;
    double since = Seconds();
    auto next = [&] { step++; since = Seconds(); };
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t n) {
        frame = n;
        headless::AdvanceClock(16);
        flash = PixelAt(platform::Capture(headless::Front()), 10, 10) & 0xFFFFFF;
        editor.Poll();
        const bool greeted = editor.in.find("hello, synctracker!") != std::string::npos;
        switch (step) {
        case 0:
            if (greeted) {
                editor.Send("hello, demo!");
                next();
            }
            break;
        case 1:  // a key in two parts, a frame apart
            if (editor.in.find("flash") != std::string::npos) {
                editor.Send(key.substr(0, 7));
                next();
            }
            break;
        case 2:
            editor.Send(key.substr(7));
            next();
            break;
        case 3:
            if (flash == 2) {
                editor.Send(FakeEditor::Key(0, 0x80000000u, 1.0f, 0));
                next();
            }
            break;
        case 4:  // dropped; back with 5000 saves
            if (editor.connections == 2 && greeted) {
                editor.in.clear();
                editor.Send("hello, demo!" + key + saves);
                floodSent = n;
                next();
            }
            break;
        case 5:  // 20,000 keys and one more
            if (n > floodSent + 8) {
                editor.Send(keys);
                floodSent = n;
                next();
            }
            break;
        case 6:
            if (flash == 4) {
                floodTaken = n;
                next();
            }
            break;
        default: headless::RequestClose();
        }
        if (Seconds() - since > 20) {
            failed = "stuck at step " + std::to_string(step) + " (flash " + std::to_string(flash) + ")";
            headless::RequestClose();
        }
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, "");
    EXPECT_NE(said.find("the sync editor sent row 2147483648, out of range: dropped"), std::string::npos) << said;
    size_t saved = 0;
    alignas(inotify_event) char events[1 << 16];
    for (ssize_t n; (n = read(writes, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n; at += (ssize_t)sizeof(inotify_event) + ((inotify_event*)(events + at))->len) {
            const inotify_event* e = (const inotify_event*)(events + at);
            saved += (e->mask & IN_Q_OVERFLOW) ? 100000 : e->len > 0 && strcmp(e->name, "tracks.txt") == 0;
        }
    close(writes);
    EXPECT_NE(said.find("the sync editor saved the tracks"), std::string::npos) << said;
    EXPECT_GE(saved, 1u);
    EXPECT_LE(saved, 6u) << "5000 saves: once a frame, in the frames that take them";
    EXPECT_GE(floodTaken - floodSent, 19u) << "20,001 keys: no frame takes them all";
    EXPECT_TRUE(fs::is_symlink(tracks)) << "the link stays a link";
    std::stringstream text, untouched;
    text << std::ifstream(real).rdbuf();
    untouched << std::ifstream(outside).rdbuf();
    EXPECT_EQ(text.str().rfind("# the writer's\ntrack flash\n0 2 step\n", 0), 0u) << "its target saved, its comment kept: "
                                                                                  << text.str();
    EXPECT_EQ(untouched.str(), "not the runner's\n") << "nothing written through the planted link";
    EXPECT_EQ(fs::read_symlink(tracks.string() + ".part"), outside);
}

// An editor that greets and then reads nothing: what waits for it is bounded (64 KB past
// what its socket holds), and it is dropped in one line, the session going on.
TEST_F(Live, ASyncEditorThatReadsNothingIsDropped)
{
    Write(Effect("0xFF112233"));
    const std::string tracks = (dir / "effect" / "sync.txt").string();
    {
        std::ofstream file(tracks);
        for (int i = 0; i < 4000; i++)  // 800 KB of tracks to ask for
            file << "track " << std::string(190, 'n') << i << "\n0 1 step\n";
    }
    FakeEditor editor;
    live::Settings settings = Settings();
    settings.tracks = tracks;
    settings.editor = "127.0.0.1:" + std::to_string(editor.port);
    Configure(settings);
    headless::SetFrameLimit(UINT64_MAX);
    const double deadline = Seconds() + 30;
    headless::OnPresent([&](uint64_t) {
        headless::AdvanceClock(16);
        editor.Poll();
        if (editor.reading && editor.in.find("hello, synctracker!") != std::string::npos) {
            editor.Send("hello, demo!");
            editor.reading = false;
        }
        pollfd again{editor.listener, POLLIN, 0};
        if (!editor.reading && poll(&again, 1, 0) == 1)
            headless::RequestClose();  // dropped: the runner is connecting again
        if (Seconds() > deadline)
            headless::RequestClose();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the sync editor stopped reading: dropped"), std::string::npos) << said;
}

// Whatever the new code does, the window stays with the last good picture and the
// reason, on the picture and in one line on stderr; the next good save brings it back.
TEST_F(Live, AnEffectThatFailsLeavesTheRunnerUpUntilAGoodSave)
{
    const struct {
        const char* kind;
        std::string save;
        const char* said;
    } cases[] = {
        {"build error", Effect("0xFF778899", "1", " int broken("), "error:"},
        // What the render does is on line 10 of the effect.
        {"crash", Effect("0xFF778899", "1", "", "*(volatile int*)nullptr = 1;"),
         "the effect crashed: SIGSEGV in FFX_Render, solid.cpp:10;"},
        {"abort", Effect("0xFF778899", "1", "", "abort();"), "the effect crashed: SIGABRT in FFX_Render, solid.cpp:10;"},
        {"overrun", Effect("0xFF778899", "1", "", "memset((char*)fb + 320 * 239 * 4, 1, 320 * 4 * 9);"),
#if defined(__SANITIZE_ADDRESS__)
         // The sanitizer may see the guard page first, and end the process itself after its
         // own report, which on a busy machine may take longer than the frame limit.
         "the effect wrote past the end of the frame buffer in FFX_Render, solid.cpp:10;|the effect ended with exit "
         "code 1|the effect took longer than 0.3 s for a frame"},
#else
         "the effect wrote past the end of the frame buffer in FFX_Render, solid.cpp:10;"},
#endif
        {"endless frame", Effect("0xFF778899", "1", "", "for (volatile int spin = 1; spin;) {}"),
         "the effect took longer than 0.3 s for a frame"},
        {"refused start", Effect("0xFF778899", "0"), "its FFX_Init returned 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        InOwnRunner([&] {
            Write(Effect("0xFF112233"));
            Configure();
            ::source = Live::source;
            testing::internal::CaptureStderr();
            const size_t reached = Walk({{0x112233, false, c.save}, {0x112233, true, Effect("0xFF445566")},
                                         {0x445566, false, ""}},
                                        WriteSource);
            const std::string said = testing::internal::GetCapturedStderr();
            // Only the last save's code reached the screen, and only that is said to.
            size_t onScreen = 0;
            for (size_t at = said.find("new code on screen"); at != std::string::npos;
                 at = said.find("new code on screen", at + 1))
                onScreen++;
            if (reached == 2 && SaysOneOf(said, c.said) && onScreen == 1)
                return true;
            fprintf(stderr, "reached step %zu; said:\n%s", reached, said.c_str());
            return false;
        });
    }
}

// A crash whose report takes longer than the frame limit (addr2line slow on a busy machine,
// here a slow stand-in for it) is still said as the crash, with its place, not as a hang.
TEST_F(Live, ACrashWhoseReportIsSlowIsStillACrash)
{
    InOwnRunner([&] {
        const fs::path slow = dir / "slow";
        fs::create_directories(slow);
        std::ofstream(slow / "addr2line") << "#!/bin/sh\nsleep 1\nexec /usr/bin/addr2line \"$@\"\n";
        fs::permissions(slow / "addr2line", fs::perms::owner_all);
        setenv("PATH", (slow.string() + ":" + getenv("PATH")).c_str(), 1);
        Write(Effect("0xFF112233"));
        Configure();
        ::source = Live::source;
        testing::internal::CaptureStderr();
        const size_t reached = Walk({{0x112233, false, Effect("0xFF778899", "1", "", "*(volatile int*)nullptr = 1;")},
                                     {0x112233, true, ""}},
                                    WriteSource);
        const std::string said = testing::internal::GetCapturedStderr();
        if (reached == 1 && said.find("the effect crashed: SIGSEGV in FFX_Render, solid.cpp:10;") != std::string::npos)
            return true;
        fprintf(stderr, "reached step %zu; said:\n%s", reached, said.c_str());
        return false;
    });
}

// SIGTERM while a frame never ends: the runner and the effect's process are gone at once.
// A runner of its own in a child process, for a signal to end: its pid.
pid_t RunnerProcess(const live::Settings& settings)
{
    const pid_t run = fork();
    if (run == 0) {
        live::Configure(settings);
        headless::SetFrameLimit(UINT64_MAX);
        platform::StartProgram();
        _exit(0);
    }
    return run;
}

// The pid an effect writes to a file, once it has (10 s at most); -1 when it has not.
pid_t PidWrittenTo(const std::string& file)
{
    pid_t pid = -1;
    for (int i = 0; i < 1000 && pid <= 0; i++) {
        usleep(10 * 1000);
        std::ifstream(file) >> pid;
    }
    return pid;
}

TEST_F(Live, SigtermDuringAnEndlessFrameEndsEverything)
{
    const std::string pidFile = (dir / "effect.pid").string();
    Write(Effect("0xFF112233", "1", "",
                 ("{ FILE* f = fopen(\"" + pidFile + "\", \"w\"); fprintf(f, \"%d\", (int)getpid()); fclose(f);"
                  " for (volatile int spin = 1; spin;) {} }").c_str()));
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // the effect's process comes back here if orphaned
    Configure();
    const pid_t run = RunnerProcess(Settings(3600));
    const pid_t effect = PidWrittenTo(pidFile);
    ASSERT_GT(effect, 0) << "the effect never started its frame";
    const double start = Seconds();
    kill(run, SIGTERM);
    int status = 0;
    waitpid(run, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    int effectStatus = 0;
    while (waitpid(effect, &effectStatus, WNOHANG) == 0 && Seconds() - start < 5)
        usleep(10 * 1000);
    EXPECT_LT(Seconds() - start, 2.0);
    if (kill(effect, 0) == 0) {
        ADD_FAILURE() << "the effect's process is still there";
        kill(effect, SIGKILL);
    }
}

// SIGINT, SIGTERM or SIGHUP to the runner: a process its effect started, which left the
// effect's group and ignores SIGINT, goes with it, every time (it comes back to the runner
// only once the effect's process is gone, so the runner waits for that first).
TEST_F(Live, EverySignalThatEndsTheRunnerEndsWhatItsEffectStarted)
{
    const std::string pidFile = (dir / "stray.pid").string();
    Write(Effect("0xFF112233", "1", "",
                 ("{ static int once; if (!once++ && fork() == 0) { setsid(); signal(SIGINT, SIG_IGN); FILE* f = "
                  "fopen(\"" + pidFile + ".part\", \"w\"); fprintf(f, \"%d\", (int)getpid()); fclose(f); rename(\"" +
                  pidFile + ".part\", \"" + pidFile + "\"); for (;;) pause(); } }").c_str()));
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // what the runner leaves comes back here, to be seen
    Configure();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(pidFile);
        const pid_t run = RunnerProcess(Settings(3600));
        const pid_t stray = PidWrittenTo(pidFile);
        ASSERT_GT(stray, 0) << "the effect never started its process";
        kill(run, sig);
        int status = 0;
        waitpid(run, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        bool gone = false;
        for (int i = 0; i < 500 && !gone; i++) {
            gone = kill(stray, 0) != 0 || waitpid(stray, nullptr, WNOHANG) == stray;  // gone, or ended and left to us
            if (!gone)
                usleep(10 * 1000);
        }
        if (!gone) {
            ADD_FAILURE() << "the process the effect started is still there";
            kill(stray, SIGKILL);
            waitpid(stray, nullptr, 0);
        }
    }
}

// The runner's children now: none should be left once it has ended.
std::string Children()
{
    std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::string children;
    std::getline(list, children);
    return children;
}

// Effects that try to harm the session or the machine: whatever each does, the runner says
// what happened, the window stays with the last good picture until a good save brings the
// next effect, a file the runner has mapped is untouched, and no process the effect made
// is left, even one that left its group and ignores SIGINT.
TEST_F(Live, HostileEffectsHarmNothing)
{
    const std::string pidFile = (dir / "stray.pid").string();
    const std::string stray = "{ static int once; if (!once++) { if (fork() == 0) { setsid(); signal(SIGINT, "
                              "SIG_IGN); FILE* f = fopen(\"" + pidFile + "\", \"w\"); fprintf(f, \"%d\", "
                              "(int)getpid()); fclose(f); for (;;) pause(); } } }";
    // A flag in the memory it shares with the runner, set from the effect (the runner believes
    // only what it sees of the process).
    auto flag = [](size_t offset, const char* then) {
        return "{ char* m = (char*)mmap(0, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, 3, 0); *(volatile int*)(m + " +
               std::to_string(offset) + ") = 1; " + then + " }";
    };
    const std::string saysCrashing = flag(offsetof(live::Shared, crashing), "for (;;) pause();");
    const std::string saysOverMemory = flag(offsetof(live::Shared, overMemory), "_exit(0);");
    const struct {
        const char* kind;
        std::string save;
        uint32_t until;  // the colour on screen until the good save (the hostile one's own, or the last good)
        const char* said;
        double seconds = 20;  // the whole check, the frame limit (5 s) and waits included
    } cases[] = {
        {"writes 64 MB past its frame", Effect("0xFF778899", "1", "", "memset((char*)fb + 320 * 240 * 4, 0x55, 64 << 20);"),
#if defined(__SANITIZE_ADDRESS__)  // the sanitizer's own report ends the effect's process
         0x112233, "the effect ended with exit code 1"},
#elif defined(__SANITIZE_THREAD__)  // its memset looks at the range's shadow first, which faults elsewhere
         0x112233, "the effect crashed: SIGSEGV"},
#else
         0x112233, "the effect wrote past the end of the frame buffer"},
#endif
        {"exits", Effect("0xFF778899", "1", "", "exit(3);"), 0x112233, "the effect ended with exit code 3"},
        {"closes its descriptors and goes on", Effect("0xFF778899", "1", "", "for (int fd = 0; fd < 1024; fd++) "
                                                       "close(fd); for (;;) pause();"),
         0x112233, "the effect stopped answering"},
        {"starts a process that leaves its group", Effect("0xFF778899", "1", "", stray.c_str()), 0x778899, ""},
        {"sleeps in FFX_Close", Effect("0xFF778899", "1", "", "", "sleep(30);"), 0x778899,
         "took longer than 1 s for FFX_Close"},
        {"says it crashed, then hangs", Effect("0xFF778899", "1", "\n#include <sys/mman.h>", saysCrashing.c_str()),
         0x112233, "the effect took longer than 5 s for a frame (it says it crashed: its report follows)", 40},
        {"says it is over its memory, then exits", Effect("0xFF778899", "1", "\n#include <sys/mman.h>",
                                                          saysOverMemory.c_str()),
         0x112233, "the effect ended with exit code 0"},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // a sanitized effect's process has no memory cap
        {"allocates without end", Effect("0xFF778899", "1", "", "for (;;) { char* m = (char*)malloc(1 << 20); "
                                                               "if (!m) abort(); memset(m, 1, 1 << 20); }"),
         0x112233, "the effect used more than 256 MB"},
        {"fills its memory, then waits for more", Effect("0xFF778899", "1", "", "for (;;) { char* m = (char*)"
                                                         "malloc(1 << 20); if (m) memset(m, 1, 1 << 20); }"),
         0x112233, "the effect used more than 256 MB"},
#endif
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    printf("note: no effect here fills its memory: a sanitizer's shadow takes the address space a cap would "
           "bound, so this build's effect processes have none\n");
#endif
    const fs::path canary = dir / "canary";
    const std::string canaryBytes(1310728, '\xAB');
    std::ofstream(canary, std::ios::binary) << canaryBytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove(pidFile);
        InOwnRunner([&] {
            // The runner holds a file mapped for writing, as a renderer's cache is.
            const int fd = open(canary.c_str(), O_RDWR);
            void* mapped = mmap(nullptr, canaryBytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            Write(Effect("0xFF112233"));
            live::Settings settings = Settings(5);
            settings.memoryMB = 256;
            Configure(settings);
            ::source = Live::source;
            testing::internal::CaptureStderr();
            const double start = Seconds();
            const size_t reached = Walk({{0x112233, false, c.save}, {c.until, c.until == 0x112233, Effect("0xFF445566")},
                                         {0x445566, false, ""}},
                                        WriteSource);
            const std::string said = testing::internal::GetCapturedStderr();
            const bool untouched = mapped != MAP_FAILED && memcmp(mapped, canaryBytes.data(), canaryBytes.size()) == 0;
            pid_t strayPid = -1;
            std::ifstream(pidFile) >> strayPid;
            const bool strayGone = strayPid <= 0 || kill(strayPid, 0) != 0;
            if (reached == 2 && said.find(c.said) != std::string::npos && untouched && strayGone &&
                Children().empty() && Seconds() - start < c.seconds)
                return true;
            fprintf(stderr, "reached step %zu in %.1f s; canary %s; stray %d %s; children '%s'; said:\n%s", reached,
                    Seconds() - start, untouched ? "untouched" : "CHANGED", (int)strayPid, strayGone ? "gone" : "LEFT",
                    Children().c_str(), said.c_str());
            return false;
        });
        pid_t strayPid = -1;
        if (std::ifstream(pidFile) >> strayPid)
            kill(strayPid, SIGKILL);  // never left behind by the test, whatever happened
    }
}

// A save's new code takes over only after the old effect's FFX_Close, and the old
// process is gone then; an FFX_Init slower than a frame may be (up to ten frames' limit)
// still starts.
TEST_F(Live, ASwapClosesTheOldEffectAndASlowStartIsNoHang)
{
    const std::string closed = (dir / "closed").string();
    Write(Effect("0xFF112233", "1", "", "", ("FILE* f = fopen(\"" + closed + "\", \"w\"); fclose(f);").c_str()));
    Configure();
    ::source = Live::source;
    EXPECT_EQ(Walk({{0x112233, false, Effect("0xFF445566", "(usleep(600 * 1000), 1)")}, {0x445566, false, ""}},
                   WriteSource),
              1u);
    EXPECT_TRUE(fs::exists(closed)) << "the old effect's FFX_Close";
    EXPECT_EQ(Children(), "") << "no process left";
}

// A new effect loads and initialises beside the one on screen: a slow FFX_Init, then a static
// constructor that never returns, each leave the old picture going frame after frame (the
// window and its keys alive), until the new one starts or is given up.
TEST_F(Live, ANewEffectStartsBesideTheOneOnScreen)
{
    const std::string slow = (dir / "slow-started").string(), endless = (dir / "endless-started").string();
    Write(Effect("0xFF112233"));
    Configure();
    ::source = Live::source;
    const std::string slowInit = "(fclose(fopen(\"" + slow + "\", \"w\")), usleep(1500 * 1000), 1)";
    const std::string endlessStart =
        "\nstatic int never = [] { fclose(fopen(\"" + endless + "\", \"w\")); for (;;) pause(); return 0; }();";
    int step = 0, oldWhileSlow = 0, oldWhileEndless = 0;
    const double deadline = Seconds() + 60;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t) {
        headless::AdvanceClock(16);
        const platform::Picture shown = platform::Capture(headless::Front());
        const uint32_t centre = Centre(shown);
        if (step == 0 && centre == 0x112233) {
            WriteSource(Effect("0xFF445566", slowInit.c_str()));
            step++;
        } else if (step == 1) {
            oldWhileSlow += fs::exists(slow) && centre == 0x112233;
            if (centre == 0x445566) {
                WriteSource(Effect("0xFF778899", "1", endlessStart.c_str()));
                step++;
            }
        } else if (step == 2) {
            oldWhileEndless += fs::exists(endless) && centre == 0x445566;
            if (fs::exists(endless) && centre == 0x445566 && ShowsMessage())  // given up
                step++;
        } else {
            headless::RequestClose();
        }
        if (Seconds() > deadline) {
            ADD_FAILURE() << "stuck at step " << step;
            headless::RequestClose();
        }
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::StartProgram(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_GE(oldWhileSlow, 3) << "frames of the old effect during a slow FFX_Init";
    EXPECT_GE(oldWhileEndless, 3) << "frames of the old effect while the new one never starts";
    EXPECT_NE(said.find("the new code: took longer than 3 s for FFX_Init; the effect before it goes on"),
              std::string::npos) << said;
    EXPECT_NE(said.find("(build "), std::string::npos) << "the swap's stages: " << said;
    EXPECT_EQ(Children(), "") << "no process left";
}

// Escape while a long recording is being drawn: the runner ends at once, and says that
// the recording was cut short.
TEST_F(Live, EscapeCutsARecordingShort)
{
    Write(Effect("0xFF112233", "1", "", "usleep(10 * 1000);"));
    Configure(Settings(0.3, 60));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    headless::Script({headless::KeyDown(backend::Key::G).At(3), headless::KeyDown(backend::Key::Escape).At(30)});
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([](uint64_t) { headless::AdvanceClock(16); });
    testing::internal::CaptureStderr();
    const double start = Seconds();
    EXPECT_EQ(platform::StartProgram(), 0);
    const double took = Seconds() - start;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(took, 10) << said;
    EXPECT_NE(said.find("the recording was cut short"), std::string::npos) << said;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".gif") << "a cut recording leaves no file";
}

// An effect ended for a hang is gone at once, whatever signals it ignores, and so is what
// it started.
TEST_F(Live, AnEndedEffectIsGoneAtOnceWhateverItIgnores)
{
    Write(Effect("0xFF112233", "1", "",
                 "signal(SIGTERM, SIG_IGN); signal(SIGINT, SIG_IGN); if (fork() == 0) for (;;) pause(); for (;;) {}"));
    Configure();
    live::Effect effect;
    std::string why;
    ASSERT_TRUE(live::EFFECT_Start(&effect, nullptr, {FX_LIVE_EFFECT, module, 0.3, 256}, &why)) << why;
    const pid_t pid = effect.pid;
    EXPECT_FALSE(live::EFFECT_Render(&effect, 0, &why));
    EXPECT_EQ(why, "took longer than 0.3 s for a frame");
    EXPECT_NE(kill(pid, 0), 0) << "the effect's process is still there";
    EXPECT_NE(kill(-pid, 0), 0) << "a process of its group is still there";
}

// A build that changes the program's size or depth (its CMakeLists.txt was saved) ends the
// runner for the script that started it to start it again at that size, or where it was not
// asked to, is refused with one line; the effect before it goes on and nothing is said to be
// on screen.
TEST_F(Live, ANewSizeOrDepthRestartsTheRunnerOrIsRefused)
{
    const struct {
        const char* configuration;
        bool exitOnResize;
        const char* said;
    } cases[] = {
        {"256 200 32", true, "the program is now 256 x 200 x 32; the window starts again at that size"},
        {"320 240 8", true, "the program is now 320 x 240 x 8; the window starts again"},
        {"640 480 32", false, "the new code is for 640 x 480 x 32, and this window shows 320 x 240 x 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        InOwnRunner([&] {
            Write(Effect("0xFF112233"));
            live::Settings settings = Settings();
            settings.configFile = (dir / "configuration.txt").string();
            settings.exitOnResize = c.exitOnResize;
            std::ofstream(settings.configFile) << c.configuration << "\n";  // as configured after the first save
            Configure(settings);
            ::source = Live::source;
            testing::internal::CaptureStderr();
            const size_t reached = Walk({{0x112233, false, Effect("0xFF445566")}, {0x112233, true, ""}}, WriteSource);
            const std::string said = testing::internal::GetCapturedStderr();
            const bool ended = live::Resized();
            if (reached == 1 && ended == c.exitOnResize &&
                said.find(c.said) != std::string::npos && said.find("new code on screen") == std::string::npos)
                return true;
            fprintf(stderr, "reached step %zu, ended %d; said:\n%s", reached, ended, said.c_str());
            return false;
        });
    }
}

// A module built for another size or depth than the runner's (its CMakeLists.txt changed
// while the runner ran) never draws: it is refused with one line, and the effect before
// it goes on.
TEST_F(Live, AModuleOfAnotherSizeOrDepthIsRefused)
{
    for (const char* config : {"-DFX_CONFIG_WIDTH=256", "-DFX_CONFIG_DEPTH=8"}) {
        SCOPED_TRACE(config);
        InOwnRunner([&] {
            Write(Effect("0xFF112233"));
            Configure();
            std::vector<std::string> other = build;
            const std::string option(config, strchr(config, '=') + 1);  // "-DFX_CONFIG_WIDTH="
            for (std::string& a : other)
                if (a.compare(0, option.size(), option) == 0)
                    a = config;
            std::string command;
            for (const std::string& a : other)
                command += "'" + a + "' ";
            ::source = Live::source;
            testing::internal::CaptureStderr();
            // The save's build makes the module with the other configuration.
            live::Settings settings = Settings();
            settings.build = {"/bin/sh", "-c", command};
            live::Configure(settings);
            const size_t reached = Walk({{0x112233, false, Effect("0xFF445566")}, {0x112233, true, ""}}, WriteSource);
            const std::string said = testing::internal::GetCapturedStderr();
            if (reached == 1 && said.find("this runner shows 320 x 240 x 32") != std::string::npos &&
                said.find("new code on screen") == std::string::npos)
                return true;
            fprintf(stderr, "reached step %zu; said:\n%s", reached, said.c_str());
            return false;
        });
    }
}

}  // namespace
