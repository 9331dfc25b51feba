// The capture tools, run as a user runs them.
#include <fcntl.h>
#include <gif_lib.h>
#include <math.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fx.h"
#include "harness.h"
#include "image.h"
#include "tvscene.h"

// Where this build's files are (made by the build).
extern const char TVSCENE_CAPTURE[];
// Declared as arrays, so the definitions have to be char arrays too: a const char* on the other
// side could still link, and the pointer's own bytes would then be read as the path.
extern const char FXSKELETON_CAPTURE[];
extern const char FXBADMODE_CAPTURE[];
extern const char FXFAULTS_CAPTURE[];
extern const char FXPULSE_CAPTURE[];

namespace fs = std::filesystem;

namespace {

// What Run hands back: the exit status, or -1 when the shell did not end by exiting, and the
// complete text of stderr. The tests below tell 1 (the capture failed) from 2 (the arguments were
// wrong).
struct Result {
    int code;
    std::string err;
};

// The fixture gives each test a fresh, empty folder and the means to run a tool in a shell and
// look at what it left there. Several tests assert that the folder is empty, so helpers must not
// leave files of their own in it.
class Capture : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id is in the name so that test processes running at the same time do not
        // delete each other's folder.
        dir = fs::temp_directory_path() / ("capture_test_" + std::to_string(getpid()));
        // A killed run skips TearDown, and its id can come round again: what it left would break
        // the checks for an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT too, and after the test body's locals are destroyed. The
    // full-disk test relies on that order: its mount is gone before the folder is removed.
    void TearDown() override { fs::remove_all(dir); }

    // Blocks until the tool ends. The arguments go to the shell as they stand, so the caller's
    // quotes and redirections work: "--frames ' 2' x.gif" hands over one value with a leading
    // space, and "--help >/dev/null" drops stdout.
    Result Run(const std::string& tool, const std::string& args)
    {
        const std::string errFile = (dir / "stderr.txt").string();
        const std::string command = tool + " " + args + " 2>" + errFile;
        const int status = system(command.c_str());
        std::ifstream in(errFile);
        std::stringstream text;
        text << in.rdbuf();
        // Removed before returning, so that a test that finds the folder empty is judging the
        // tool's files and not this one.
        fs::remove(errFile);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
    std::string Path(const std::string& name) { return (dir / name).string(); }
    // A file that cannot be opened reads as an empty string, as an empty file does. Comparisons of
    // two files therefore come after an assertion that the tool exited with 0.
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The running test's own folder; Path makes names in it, and Run keeps its stderr file there
    // for as long as the command runs.
    fs::path dir;
};

// Reads an 8-bit RGB PNG into 0x00RRGGBB pixels.
std::vector<uint32_t> ReadPng(const std::string& path, int* width, int* height)
{
    // libpng's simplified interface refuses an image whose version field is not set, and wants the
    // other fields zero at the start.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // On failure the pixels come back empty and width and height stay untouched. Callers start
    // them at 0, so their checks of the size fail instead of reading past an empty vector.
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // Set between the two calls: the format decides both what libpng converts to and what
    // PNG_IMAGE_SIZE returns. For 320 x 240 in RGB that is 230,400 bytes, which become 76,800
    // pixels below.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    *width = (int)image.width;
    *height = (int)image.height;
    std::vector<uint32_t> pixels(rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    return pixels;
}

// Compares the complete picture, not samples of it: 240 white pixels from (0,0) to (239,239), and
// black elsewhere, including columns 240 to 319, which the diagonal does not reach.
TEST_F(Capture, FxskeletonIsExactlyTheDiagonal)
{
    ASSERT_EQ(Run(FXSKELETON_CAPTURE, Path("fx.png")).code, 0);
    int w = 0, h = 0;
    const std::vector<uint32_t> p = ReadPng(Path("fx.png"), &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(p[(size_t)(y * 320 + x)], x == y ? 0xFFFFFFu : 0u) << x << "," << y;
}

// Draws the same moment twice, once in the tool's process and once in this one, and compares the
// pixels. 1.5 is exact in a float, so both sides render the very same time.
TEST_F(Capture, TvsceneAtATimeIsWhatTheSceneDrawsThen)
{
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 1.5 --clock 4242 " + Path("tv.png")).code, 0);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = ReadPng(Path("tv.png"), &w, &h);
    ASSERT_EQ(shown.size(), 320u * 240u);
    // The clock has to be set before FFX_Init, which takes its seed from it; the other way round
    // the two textures would differ.
    headless::SetClock(4242);
    FFX_Init(nullptr);
    std::vector<uint32_t> expected(320 * 240);
    FFX_Render(expected.data(), 1.5f);
    for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(shown[i], expected[i] & 0xFFFFFF) << "pixel " << i;
}

// Two runs with one clock must agree to the byte, so nothing else that varies between runs may
// reach the file. The third run, one millisecond off, shows that the clock does reach the picture
// and that the first comparison means something.
TEST_F(Capture, TheSameClockGivesTheSameBytes)
{
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 0.75 --fps --clock 99 " + Path("a.png")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 0.75 --fps --clock 99 " + Path("b.png")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 0.75 --fps --clock 100 " + Path("c.png")).code, 0);
    EXPECT_EQ(Bytes(Path("a.png")), Bytes(Path("b.png")));
    EXPECT_NE(Bytes(Path("a.png")), Bytes(Path("c.png")));
}

// The picture of a PNG, for the read-out checks.
platform::Picture PictureOf(const std::string& path)
{
    platform::Picture p;
    p.pixels = ReadPng(path, &p.width, &p.height);
    return p;
}

// Frames before --at run at --rate from 0, exactly: at 10 Hz the read-out first measures
// at 1.1 s, 12 frames in 1100 ms (at 20 Hz, 22 in 1050 ms, then 21 in the next 1050 ms);
// one frame more or less shows another rate. --fps shows the read-out from the first frame.
TEST_F(Capture, FramesBeforeAtRunAtTheRateAndFpsShowsTheReadOutAtOnce)
{
    // The sums behind the texts: 12 / 1.1 = 10.91 shows as 10.9, 22 / 1.05 = 20.95 as 21.0, and 21
    // / 1.05 = 20.0. With 11 frames in the first case the read-out would say 10.0. At 1.0 s
    // nothing has been measured yet, hence still 0.0.
    const struct {
        const char* args;
        const char* text;
    } cases[] = {
        {"--fps", "0.0 fps"},
        {"--fps --at 1.0 --rate 10", "0.0 fps"},
        {"--fps --at 1.1 --rate 10", "10.9 fps"},
        {"--fps --at 1.1 --rate 20", "21.0 fps"},
        {"--fps --at 2.15 --rate 20", "20.0 fps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(Run(TVSCENE_CAPTURE, std::string(c.args) + " " + Path("fps.png")).code, 0);
        EXPECT_TRUE(ShowsText(PictureOf(Path("fps.png")), c.text, 0xB29933, 60));
    }
}

// Numbering starts at 0, so three frames end at s-0002 and a file s-0003 would be one too many.
// The first and last pictures are 0.2 s apart and must differ, which shows that time moves on
// through a series.
TEST_F(Capture, SeriesAndAnimation)
{
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--frames 3 --rate 10 " + Path("s-%04d.png")).code, 0);
    for (const char* name : {"s-0000.png", "s-0001.png", "s-0002.png"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "s-0003.png"));
    EXPECT_NE(Bytes(Path("s-0000.png")), Bytes(Path("s-0002.png")));
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--frames 5 " + Path("a.gif")).code, 0);
    EXPECT_EQ(Bytes(Path("a.gif")).substr(0, 6), "GIF89a");
}

// A command line to refuse, and the text that the first line of stderr has to contain.
struct BadArguments {
    const char* args;
    const char* named;
};

// Status 2 is kept for wrong arguments; a capture that fails for another reason gives 1. The
// message takes two lines, first what is wrong, then the usage.
TEST_F(Capture, BadArgumentsExitWithTwoNamingTheArgument)
{
    // Many cases sit just past a limit: 4294967296 is 2^32, one more than 32 bits hold; 319 is one
    // column short of the picture; frame 5184001 at 60 Hz falls at 86400.017 s. Others, such as
    // 0x10, +2, ' 2' and 1e2, are forms that the C library's number parsers take, so the tool has
    // to be stricter than those.
    const BadArguments cases[] = {
        {"", "OUT"},
        {"--at", "--at"},
        {"--at -1 x.png", "--at"},
        {"--at abc x.png", "--at"},
        {"--rate 0 x.png", "--rate"},
        {"--rate nan x.png", "--rate"},
        {"--clock 4294967296 x.png", "--clock"},
        {"--frames 0 x.png", "--frames"},
        {"--frames 2.5e9 x.png", "--frames"},
        {"--frames 2 x.png", "OUT"},
        {"--colour red x.png", "--colour"},
        {"x.png y.png", "y.png"},
        {"x.jpg", "OUT"},
        {"--frames 0x10 x.gif", "--frames"},
        {"--frames 2.9 x.gif", "--frames"},
        {"--frames ' 2' x.gif", "--frames"},
        {"--frames +2 x.gif", "--frames"},
        {"--at 0x1p3 x.png", "--at"},
        {"--at 1e2 x.png", "--at"},
        {"--at .5 x.png", "--at"},
        {"--at 1. x.png", "--at"},
        {"--rate 1,5 x.png", "--rate"},
        {"--clock 12.0 x.png", "--clock"},
        {"--scale 0 x.png", "--scale"},
        {"--scale 9 x.png", "--scale"},
        {"--scale 2.5 x.png", "--scale"},
        {"--quality 20 x.png", "--quality"},
        {"--quality 20 x.gif", "--quality"},
        {"--quality 52 x.mp4", "--quality"},
        {"--quality 64 x.webm", "--quality"},
        {"--quality -1 x.mp4", "--quality"},
        {"--mute x.png", "--mute"},
        {"--mute x.gif", "--mute"},
        {"--fit 1920x1080 --scale 2 x.png", "--fit"},
        {"--fit 1920x1080 x.gif", "--fit"},
        {"--fit 319x240 x.png", "--fit"},
        {"--fit 1921x1080 x.mp4", "--fit"},
        {"--fit 1920 x.png", "--fit"},
        {"--fit 1920x1080x3 x.png", "--fit"},
        {"--fit 0x0 x.png", "--fit"},
        {"--fit 99999x99999 x.png", "--fit"},
        {"--frames 5184002 x.mp4", "--frames"},  // its last frame a day and a frame in
        {"--until 10 --frames 3 x.mp4", "--until"},
        {"--at 2 --until 1 x.mp4", "--until"},
        {"--jobs 2 x.gif", "--jobs"},
        {"--jobs 0 x.mp4", "--jobs"},
        {"--segment 0 x.mp4", "--segment"},
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(TVSCENE_CAPTURE, c.args);
        EXPECT_EQ(r.code, 2);
        // A missing line leaves its string empty, and both checks below then fail, so a silent
        // refusal does not pass.
        std::istringstream lines(r.err);
        std::string first, second;
        std::getline(lines, first);
        std::getline(lines, second);
        EXPECT_NE(first.find(c.named), std::string::npos) << first;
        // rfind with position 0 can match at the very start alone: this asks whether the line
        // begins with the text.
        EXPECT_EQ(second.rfind("usage: tvscene-capture ", 0), 0u) << second;
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

// The arguments are well formed here and the folder does not exist, so the status is 1 and not 2.
TEST_F(Capture, AnUnwritableOutputExitsWithOneNamingThePath)
{
    const std::string missing = Path("no/such/dir/out.png");
    const Result r = Run(TVSCENE_CAPTURE, missing);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
}

// Root may write anywhere, so as root the tool runs as nobody, as an ordinary user would.
TEST_F(Capture, AReadOnlyDirectoryGetsNoFile)
{
    // Readable and searchable for everybody, writable for nobody: the tool can look into the
    // folder but cannot create a file there.
    fs::create_directories(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string tool = TVSCENE_CAPTURE;
    if (geteuid() == 0) {
        // The shell opens stderr.txt before setpriv changes the user, so Run can still collect the
        // messages from a tool that may not write to the test's folder.
        tool = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + tool;
        // A trial run: the user nobody may lack access to the folder the tool was built in, and
        // the failure would then say nothing about the capture.
        if (Run(tool, "--help >/dev/null").code != 0)
            GTEST_SKIP() << "nobody cannot run the tool from this folder";
    }
    const struct {
        const char* frames;
        const char* out;
        // For a series the message names the first file, s-0000.png, and not the pattern that was
        // given.
        const char* named;
    } cases[] = {{"4", "ro/a.gif", "ro/a.gif"}, {"1", "ro/a.png", "ro/a.png"}, {"4", "ro/s-%04d.png", "ro/s-0000.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        // 10,000 s at 1000 frames a second is ten million frames ahead of the first captured one,
        // so this returns in reasonable time only if the folder is tried before the run.
        const Result r = Run(tool, std::string("--at 10000 --rate 1000 --frames ") + c.frames + " " + Path(c.out));
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir / "ro"));
    }
}

// Reported before the first frame: a run of ten million frames before --at would not end
// within the test's time.
TEST_F(Capture, ADirectoryInTheWayIsReportedBeforeTheRun)
{
    // One folder has the name of the GIF, the other that of the third picture of four. The tool
    // therefore has to look at the later names of a series too, not just at the first.
    fs::create_directories(dir / "out.gif");
    fs::create_directories(dir / "s-0002.png");
    for (const char* out : {"out.gif", "s-%04d.png"}) {
        SCOPED_TRACE(out);
        const Result r = Run(TVSCENE_CAPTURE, std::string("--frames 4 --at 10000 --rate 1000 ") + Path(out));
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(": Is a directory"), std::string::npos) << r.err;
    }
    // Exactly the two folders made above: no s-0000.png and no temporary file was left beside
    // them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// Goes round Run, which collects stderr: the redirection here takes stdout alone, so the help must
// be printed there, with status 0.
TEST_F(Capture, HelpIsNotAnError)
{
    const std::string out = Path("help.txt");
    ASSERT_EQ(system((std::string(TVSCENE_CAPTURE) + " --help >" + out).c_str()), 0);
    EXPECT_EQ(Bytes(out).rfind("usage: tvscene-capture ", 0), 0u);
    EXPECT_NE(Bytes(out).find("--scale"), std::string::npos);
}

// ------------------------------------------------------------------ GIF

struct GifFrames {
    // One entry an image, in step with delays. Pixels are 0x00RRGGBB, as from ReadPng, so the two
    // can be compared directly; delays are in hundredths of a second, the unit GIF stores.
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<int> delays;
    int width = 0, height = 0;
};

// Reads the file through giflib, independently of the code that wrote it. A file that cannot be
// read gives no frames, which the callers' checks of the count turn into a failure.
GifFrames ReadGif(const std::string& path)
{
    GifFrames g;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK)
        return g;
    g.width = gif->SWidth;
    g.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& image = gif->SavedImages[i];
        // An image's own palette takes precedence over the one for the whole file, as the format
        // has it.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // Each image is taken to cover the whole screen: as many indices are read from it as the
        // screen has pixels, and its offset is not looked at. Frames stored as changed rectangles
        // would need composing here first.
        std::vector<uint32_t> p((size_t)g.width * (size_t)g.height);
        for (size_t j = 0; j < p.size(); j++) {
            const GifColorType c = map->Colors[image.RasterBits[j]];
            p[j] = (uint32_t)c.Red << 16 | (uint32_t)c.Green << 8 | c.Blue;
        }
        g.pixels.push_back(p);
        GraphicsControlBlock control;
        // The delay is not part of the image itself; it is in the graphics control extension
        // stored with it.
        DGifSavedExtensionToGCB(gif, i, &control);
        g.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return g;
}

// The two runs differ in the output name alone, so frame i of the GIF and picture i must be the
// same moment. The comparison is exact: the palette has to keep the colours of these frames
// unchanged.
TEST_F(Capture, GifFramesAreThePicturesOfTheSameFrames)
{
    const std::string args = "--frames 6 --rate 25 --at 0.5 --fps --clock 7 ";
    ASSERT_EQ(Run(TVSCENE_CAPTURE, args + Path("a.gif")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, args + Path("f-%04d.png")).code, 0);
    const GifFrames g = ReadGif(Path("a.gif"));
    ASSERT_EQ(g.pixels.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        char name[32];
        snprintf(name, sizeof name, "f-%04zu.png", i);
        int w = 0, h = 0;
        EXPECT_EQ(g.pixels[i], ReadPng(Path(name), &w, &h)) << "frame " << i;
        // 100 / 25 = 4 hundredths of a second, a whole number, so no frame needs a longer delay
        // than another.
        EXPECT_EQ(g.delays[i], 4);
    }
}

// A shaded plasma, as effect writers make them: thousands of colours in every frame.
platform::Picture Plasma(double t)
{
    platform::Picture p;
    p.width = 320;
    p.height = 240;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            const double v = sin(x / 23.0 + t) + sin(y / 17.0 - t) + sin((x + y) / 31.0 + 2 * t);
            // Stays between 0.10 and 1.00. With it the channel below is at most 127.5 x 1.00 x 2 =
            // 255 and at least 0, so the three values can be shifted together without a mask.
            const double shade = 0.55 + 0.45 * sin(hypot(x - 160, y - 120) / 40.0 - t);
            const auto channel = [&](double phase) { return (uint32_t)lround(127.5 * shade * (1 + sin(v + phase))); };
            p.pixels.push_back(channel(0) << 16 | channel(2.1) << 8 | channel(4.2));
        }
    return p;
}

// Peak signal-to-noise ratio in dB over the three colour channels; b must have at least as many
// pixels as a. An error of 4 in every channel gives 10 x log10(65025 / 16) = 36.1 dB. Equal
// pictures divide by zero, which gives infinity, and the caller's minimum copes with that.
double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double squared = 0;
    for (size_t i = 0; i < a.size(); i++)
        for (int shift : {0, 8, 16}) {
            const double d = (double)((a[i] >> shift) & 0xFF) - (double)((b[i] >> shift) & 0xFF);
            squared += d * d;
        }
    return 10 * log10(255.0 * 255.0 / (squared / (double)(a.size() * 3)));
}

// Frames of more than 256 colours get a palette of their own colours: every frame at least
// 35 dB from its picture (a fixed 3-3-2 cube gave 22 dB on such a plasma).
TEST_F(Capture, GifFramesOfThousandsOfColoursKeepTheirShades)
{
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "nearest colours");
        const std::string path = Path(dither ? "d.gif" : "n.gif");
        std::vector<platform::Picture> frames;
        {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            GifWriter gif;
            // From here to GetCapturedStderr nothing printed to stderr is seen on the terminal;
            // the test then requires that there was nothing.
            testing::internal::CaptureStderr();
            // The writer's calls return their error as text, so the empty string means success.
            // They are made in the order Begin, Add for each frame, End.
            ASSERT_EQ(gif.Begin(fd, 320, 240, 1, dither), "");
            for (int k = 0; k < 6; k++) {
                frames.push_back(Plasma(k * 0.25));
                ASSERT_EQ(gif.Add(frames.back(), 4), "");
            }
            ASSERT_EQ(gif.End(), "");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "FFmpeg's filters said their own things";
            // The test opened the descriptor and closes it itself, before ReadGif opens the
            // finished file by name.
            close(fd);
        }
        const GifFrames g = ReadGif(path);
        ASSERT_EQ(g.pixels.size(), frames.size());
        double worst = 99;
        for (size_t k = 0; k < frames.size(); k++)
            worst = std::min(worst, Psnr(g.pixels[k], frames[k].pixels));
        printf("%s: worst frame %.1f dB PSNR, %lld bytes for 6 frames\n", dither ? "dithered" : "nearest", worst,
               (long long)fs::file_size(path));
        // Dithering trades the exactness of single pixels for smoother areas, which this measure
        // counts as error. The bound therefore holds for nearest colours, and the dithered figure
        // is just printed.
        if (!dither) {
            EXPECT_GE(worst, 35.0);
        }
    }
}

struct GifRate {
    const char* rate;
    int frames;
    int centiseconds;  // the real duration
};

TEST_F(Capture, GifDelaysAddUpToTheDurationAndNoneIsBelowTwoCentiseconds)
{
    // 120 frames at 60 Hz last 200 hundredths, 7 at 30 Hz 23.3, 90 at 59.94 Hz 150.2. At 1000 Hz,
    // 40 frames last 4 hundredths, which has room for two images of at least 2, so the GIF may
    // hold fewer images than frames were asked for and the count is not checked.
    const GifRate rates[] = {{"60", 120, 200}, {"30", 7, 23}, {"200", 50, 25}, {"1000", 40, 4}, {"59.94", 90, 150}};
    for (const GifRate& r : rates) {
        SCOPED_TRACE(r.rate);
        ASSERT_EQ(Run(FXSKELETON_CAPTURE, std::string("--rate ") + r.rate + " --frames " +
                                              std::to_string(r.frames) + " " + Path("r.gif"))
                      .code,
                  0);
        const GifFrames g = ReadGif(Path("r.gif"));
        ASSERT_FALSE(g.delays.empty());
        int total = 0;
        for (int d : g.delays) {
            EXPECT_GE(d, 2);
            total += d;
        }
        // The sum is compared, not the single delays: rounding each of the 7 frames at 30 Hz from
        // 3.33 to 3 would give 21 instead of 23 and fail here.
        EXPECT_NEAR(total, r.centiseconds, 1);
    }
}

// ------------------------------------------------------------------ video

struct Decoded {
    // The zeros stay when the file cannot be opened, so a caller's comparison of rate or size
    // fails by itself.
    double fps = 0, seconds = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> first;  // 0x00RRGGBB
};

// The first frame back through the same libraries, in the colours it was encoded with.
Decoded DecodeVideo(const std::string& path)
{
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return d;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* stream = format->streams[index];
    d.fps = av_q2d(stream->avg_frame_rate);
    // The container's length is counted in units of AV_TIME_BASE, a million to the second.
    d.seconds = (double)format->duration / AV_TIME_BASE;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Has to come before avcodec_open2: the decoder needs the stream's size and its codec headers,
    // which an MP4 keeps outside the packets.
    avcodec_parameters_to_context(context, stream->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    // A decoder may want several packets before it gives a picture back, so the loop feeds it
    // until the first one arrives and reads no further.
    while (!got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            got = avcodec_receive_frame(context, frame) == 0;
        }
        av_packet_unref(packet);
    }
    // The file ran out first: a short clip can be held entirely inside the decoder. An empty
    // packet tells it that no more will come and makes it release what it holds.
    if (!got) {
        avcodec_send_packet(context, nullptr);
        got = avcodec_receive_frame(context, frame) == 0;
    }
    if (got) {
        d.width = frame->width;
        d.height = frame->height;
        d.first.resize((size_t)d.width * (size_t)d.height);
        // Source and destination have the same size, so no pixel is blended with its neighbours by
        // scaling. BGR0 in memory reads as 0x..RRGGBB in a little-endian word, the layout the PNG
        // reader uses.
        SwsContext* convert = sws_getContext(d.width, d.height, (AVPixelFormat)frame->format, d.width, d.height,
                                             AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Limited range in, full range out, BT.709 on both sides. Left to itself swscale assumes
        // BT.601, and the colours would come out shifted although the file is right.
        sws_setColorspaceDetails(convert, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
        uint8_t* out[1] = {(uint8_t*)d.first.data()};
        const int stride[1] = {d.width * 4};
        sws_scale(convert, frame->data, frame->linesize, 0, d.height, out, stride);
        sws_freeContext(convert);
        for (uint32_t& p : d.first)
            p &= 0xFFFFFF;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return d;
}

// The largest difference in a single channel, not the sum: 0xB29933 against 0xB09C33 differs by 2,
// 3 and 0, which gives 3.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)));
    return worst;
}

TEST_F(Capture, VideoHasItsRateAndDurationAndKeepsSinglePixelsSharp)
{
    for (const char* name : {"v.mp4", "v.webm"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Run(TVSCENE_CAPTURE, std::string("--frames 120 --clock 31 ") + Path(name)).code, 0);
        // The video is checked against a lossless picture of its first frame, so both use the same
        // clock. The scale is spelt out here because a PNG does not get the video's four times by
        // default.
        ASSERT_EQ(Run(TVSCENE_CAPTURE, "--scale 4 --clock 31 " + Path("first.png")).code, 0);
        const Decoded v = DecodeVideo(Path(name));
        EXPECT_DOUBLE_EQ(v.fps, 60.0);
        EXPECT_NEAR(v.seconds, 2.0, 0.001);
        int w = 0, h = 0;
        const std::vector<uint32_t> png = ReadPng(Path("first.png"), &w, &h);
        ASSERT_EQ(v.width, 1280);
        ASSERT_EQ(v.height, 960);
        ASSERT_EQ(w, 1280);
        // The golden-brown ground: a few levels at most.
        for (int y = 4; y < 500; y += 37) {
            for (int x = 4; x < 800; x += 41) {
                // The grid also lands on things drawn over the ground. The lossless picture says
                // which samples are plain ground, and the others are passed over.
                if (png[(size_t)(y * w + x)] == 0xB29933u) {
                    ASSERT_LE(ChannelDistance(v.first[(size_t)(y * w + x)], 0xB29933u), 3) << x << "," << y;
                }
            }
        }
        // The snow, read at the centre of each picture pixel: a light texel stays light and
        // a black one stays dark, so one-pixel detail is not smeared into its neighbours.
        int texels = 0, kept = 0;
        for (int y = 145; y <= 223; y++)
            for (int x = 15; x < 205; x++) {
                // Pixel (2,2) of the 4 x 4 block that one picture pixel became: texel (15,145) is
                // read at column 62, row 582.
                const size_t at = (size_t)((y * 4 + 2) * w + x * 4 + 2);
                if (png[at] != 0xCCCCCCu && png[at] != 0u)
                    continue;
                texels++;
                // The two shades are 204 levels apart in each channel, so a texel within 40 of its
                // own cannot be taken for the other.
                kept += ChannelDistance(v.first[at], png[at]) <= 40;
            }
        // Guards against an empty check: the area has 79 x 190 = 15,010 pixels, and if hardly any
        // were snow the percentage below would prove nothing.
        EXPECT_GT(texels, 5000);
        EXPECT_GE(kept, texels * 99 / 100) << kept << " of " << texels;
    }
}

// What players read from the streams: the colour format by scale (whole 2 x 2 blocks of
// a picture pixel allow 4:2:0 chroma), limited range and BT.709 tags.
TEST_F(Capture, VideoStreamsSayTheirColourFormatRangeAndBt709)
{
    // An odd scale makes blocks that straddle the 2 x 2 groups sharing one colour in 4:2:0, hence
    // 4:4:4 for 3 and 1. Offsets count as well: (1922 - 1280) / 2 = 321 is odd, so the last case
    // needs 4:4:4 although its scale is 4.
    const struct {
        const char* name;
        const char* size;
        int width;
        AVPixelFormat format;
    } cases[] = {
        {"e.mp4", "--scale 4", 1280, AV_PIX_FMT_YUV420P},
        {"o.mp4", "--scale 3", 960, AV_PIX_FMT_YUV444P},
        {"e.webm", "--scale 2", 640, AV_PIX_FMT_YUV420P},
        {"o.webm", "--scale 1", 320, AV_PIX_FMT_YUV444P},
        {"fit.mp4", "--fit 1920x1080", 1920, AV_PIX_FMT_YUV420P},   // x4 at 320, 60
        {"shifted.mp4", "--fit 1922x1082", 1922, AV_PIX_FMT_YUV444P},  // x4 at 321, 61: blocks across 2 x 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(FXSKELETON_CAPTURE, std::string("--frames 2 ") + c.size + " " + Path(c.name)).code, 0);
        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, Path(c.name).c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        const AVCodecParameters* p = format->streams[0]->codecpar;
        EXPECT_EQ(p->format, c.format) << av_get_pix_fmt_name((AVPixelFormat)p->format);
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(p->color_range, AVCOL_RANGE_MPEG);
        EXPECT_EQ(p->color_primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(p->color_trc, AVCOL_TRC_BT709);
        EXPECT_EQ(p->color_space, AVCOL_SPC_BT709);
        avformat_close_input(&format);
    }
}

// ------------------------------------------------------------------ files

// Runs the tool in the background; its pid, for a signal.
pid_t Start(const std::string& tool, const std::string& args)
{
    // With exec the tool takes over the shell's process. The id returned is then the tool's own: a
    // signal reaches it directly, and waitpid reports how the tool ended, not the shell.
    const std::string command = "exec " + tool + " " + args + " 2>/dev/null";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    // Signals this test runs with ignored must not be ignored by the tool.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The set has no effect without this flag. Ignored signals are inherited through exec, so a
    // test started under nohup would otherwise hand on an ignored SIGHUP.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // Stays -1 if the spawn fails. The caller must check it before using it, because kill(-1, ...)
    // signals every process the user may signal.
    pid_t pid = -1;
    posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// While the frames are made; the naming itself is the file writer's test.
TEST_F(Capture, AnInterruptedCaptureLeavesNothing)
{
    // Four signals for each kind of output. SIGKILL cannot be caught, so with it no cleaning up by
    // the tool can help: no file may have a name in the folder while the frames are still being
    // made.
    for (const char* out : {"long.png", "long.gif", "long-%04d.png", "long.mp4", "long.webm", "--jobs 2 long.mp4"})
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(std::string(out) + " signal " + std::to_string(sig));
            // A single picture has no frames to add, so its run is made long by the ten million
            // frames before --at; the other outputs ask for 10,000 frames. "long-%04d.png" does
            // not contain "long.png" and so counts among the others.
            const std::string frames = strstr(out, "long.png") ? "--at 10000 " : "--frames 10000 ";
            // Splits at the last space: "--jobs 2 long.mp4" gives "--jobs 2 " and "long.mp4".
            // Without a space rfind returns npos, which becomes 0 when 1 is added, and the options
            // are empty.
            const std::string given = out, options = given.substr(0, given.rfind(' ') + 1);
            const pid_t pid = Start(TVSCENE_CAPTURE, frames + options + "--rate 1000 " + Path(given.substr(options.size())));
            ASSERT_GT(pid, 0);
            usleep(600 * 1000);
            kill(pid, sig);
            int status = 0;
            // The folder may be looked at only once the process is gone; until then it could still
            // be writing or removing something.
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status)) << "still ran to its end: make the capture longer";
            EXPECT_TRUE(fs::is_empty(dir));
        }
}

// A program that ends before the frames asked for (no display offers its mode) is a
// failed capture with its reason, and leaves no file.
TEST_F(Capture, AProgramThatEndsEarlyIsAFailedCapture)
{
    const Result r = Run(FXBADMODE_CAPTURE, Path("early.png"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the program stopped before the captured frames were shown"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
}

// --quality trades the video's size for its fidelity; a GIF says its size before it is written.
TEST_F(Capture, VideoQualityAndTheGifsSize)
{
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--frames 30 " + Path("default.mp4")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--frames 30 --quality 0 " + Path("large.mp4")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--frames 30 --quality 0 " + Path("large.webm")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--frames 30 --quality 63 " + Path("small.webm")).code, 0);
    // A lower number means a better and larger video: 0 must cost more than twice the default. For
    // WebM the two ends of the scale are compared, 63 being the last value before the refused 64.
    EXPECT_GT(fs::file_size(dir / "large.mp4"), fs::file_size(dir / "default.mp4") * 2);
    EXPECT_GT(fs::file_size(dir / "large.webm"), fs::file_size(dir / "small.webm"));
    const Result gif = Run(TVSCENE_CAPTURE, "--frames 3 --scale 2 " + Path("a.gif"));
    // The complete text of stderr is compared, so an additional line from a library fails as well.
    // 2 x 320 by 2 x 240 gives the 640 x 480.
    EXPECT_EQ(gif.err, "tvscene-capture: " + Path("a.gif") + ": a GIF of 640 x 480 pixels, 3 frames\n");
}

// A video's sound as it plays back: its codec, rate and the first channel's samples, -1 to 1.
struct Sound {
    std::string codec;
    // Remains 0 when the file has no audio stream, which is how the tests recognise a silent
    // video.
    int rate = 0;
    std::vector<float> samples;
};

Sound DecodeSound(const std::string& path)
{
    av_log_set_level(AV_LOG_ERROR);
    Sound sound;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return sound;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return sound;
    }
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    sound.codec = codec->name;
    sound.rate = context->sample_rate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* convert = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Empties the decoder after each packet, since one packet may yield several frames or none. It
    // is called once more at the end for the frames still held back.
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            // Made at the first decoded frame, whose sample format and channels are then known.
            // The rate is the same on both sides, so the number of samples, and with it the
            // measured length, does not change.
            if (!convert) {
                swr_alloc_set_opts2(&convert, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                    (AVSampleFormat)frame->format, frame->sample_rate, 0, nullptr);
                swr_init(convert);
            }
            std::vector<float> out((size_t)frame->nb_samples);
            uint8_t* to[1] = {(uint8_t*)out.data()};
            const int n = swr_convert(convert, to, frame->nb_samples, (const uint8_t**)frame->extended_data,
                                      frame->nb_samples);
            // swr_convert returns a negative number on an error; it then counts as no samples, not
            // as a range that ends before it begins.
            sound.samples.insert(sound.samples.end(), out.begin(), out.begin() + std::max(n, 0));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0)
            take();
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    take();
    swr_free(&convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return sound;
}

// Where each click (a burst at full scale, the tone being at a quarter) starts, in seconds.
std::vector<double> Clicks(const Sound& sound)
{
    std::vector<double> starts;
    // 0.6 lies between the tone's quarter and a burst's full scale. A burst crosses it many times,
    // so for 0.1 s after a start further loud samples belong to the same click. At 44,100 Hz
    // sample 11,025 is 0.25 s.
    for (size_t i = 0; i < sound.samples.size(); i++)
        if (std::fabs(sound.samples[i]) > 0.6f && (starts.empty() || (double)i / sound.rate > starts.back() + 0.1))
            starts.push_back((double)i / sound.rate);
    return starts;
}

// The music under the captured frames only: from --at to one frame after the last, with
// its clicks (1, 2.5 and 4 s into the music) where they belong, to within a codec frame.
TEST_F(Capture, VideoCarriesTheMusicOfTheFramesCaptured)
{
    // Both counts of frames make 2 s: 60 / 30 and 480 / 240. At 240 Hz a frame lasts 44100 / 240 =
    // 183.75 samples, not a whole number, so the spans have to differ in length for the total to
    // come out right. That case has the tighter limit of 2 ms.
    const struct {
        const char* name;
        const char* codec;
        int rate;
        const char* frames;   // at the rate, from 0.75 s to 2.75 s
        double frameSeconds;  // one codec frame
        double clickSeconds;  // how near each click is to its place
    } cases[] = {
        {"pulse.mp4", "aac", 44100, "--rate 30 --frames 60", 1024.0 / 44100, 1024.0 / 44100},
        {"pulse.webm", "libopus", 48000, "--rate 30 --frames 60", 960.0 / 48000, 960.0 / 48000},
        // Each frame's span of sound whole: a sample short a frame would take the second click
        // 420 samples (9.5 ms) early.
        {"pulse240.mp4", "aac", 44100, "--rate 240 --frames 480", 1024.0 / 44100, 0.002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run(FXPULSE_CAPTURE, std::string("--at 0.75 --scale 1 ") + c.frames + " " + Path(c.name));
        ASSERT_EQ(r.code, 0) << r.err;
        const Sound sound = DecodeSound(Path(c.name));
        EXPECT_EQ(sound.rate, c.rate);
        EXPECT_NEAR((double)sound.samples.size() / sound.rate, 2.0, c.frameSeconds) << "from 0.75 s to 2.75 s";
        const std::vector<double> clicks = Clicks(sound);
        // Of the clicks at 1, 2.5 and 4 s the last is after the captured end at 2.75 s. The other
        // two move back by the 0.75 s of --at, to 0.25 and 1.75 s.
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_NEAR(clicks[0], 0.25, c.clickSeconds);
        EXPECT_NEAR(clicks[1], 1.75, c.clickSeconds);
    }
    ASSERT_EQ(Run(FXPULSE_CAPTURE, "--frames 3 --mute " + Path("mute.mp4")).code, 0);
    EXPECT_EQ(DecodeSound(Path("mute.mp4")).rate, 0) << "no sound";
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--frames 3 " + Path("silent.webm")).code, 0);
    EXPECT_EQ(DecodeSound(Path("silent.webm")).rate, 0) << "no music, no sound";
}

// Every frame of a video back, each its planes' bytes as decoded (a lossless video's are the
// frames given).
std::vector<std::string> DecodeFrames(const std::string& path)
{
    std::vector<std::string> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            std::string bytes;
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get((AVPixelFormat)frame->format);
            for (int plane = 0; plane < 4 && frame->data[plane]; plane++) {
                // The bytes a row really uses. The frame's linesize can be larger, with padding of
                // undefined content, so the rows are copied one by one; otherwise equal pictures
                // could compare as different.
                const int w = av_image_get_linesize((AVPixelFormat)frame->format, frame->width, plane);
                // The two colour planes can have fewer rows than the picture, rounded up when the
                // height is odd: 480 rows have 240 rows of colour in 4:2:0.
                const int h = plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
                for (int y = 0; y < h; y++)
                    bytes.append((const char*)frame->data[plane] + (ptrdiff_t)y * frame->linesize[plane], (size_t)w);
            }
            frames.push_back(bytes);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0)
            take();
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

// A video made by processes side by side, each a range of its frames, then joined, is the
// video one process makes, frame for frame and sample for sample (lossless, so the frames
// can be compared); the joins fall on the music's clicks (2.5 s, and 1 s for three ranges),
// which the picture flashes with.
TEST_F(Capture, AVideoMadeInRangesIsTheVideoOfOneRunJoined)
{
    const std::string lossless = "--frames 300 --quality 0 --scale 2 ";
    // One process makes the reference: 300 frames at the default 60 Hz, 5 s with all three clicks
    // in it.
    ASSERT_EQ(Run(FXPULSE_CAPTURE, lossless + "--jobs 1 " + Path("one.mp4")).code, 0);
    const std::vector<std::string> frames = DecodeFrames(Path("one.mp4"));
    const Sound sound = DecodeSound(Path("one.mp4"));
    ASSERT_EQ(frames.size(), 300u);
    for (const char* jobs : {"2", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const std::string joined = Path(std::string("joined") + jobs + ".mp4");
        const Result r = Run(FXPULSE_CAPTURE, lossless + "--jobs " + jobs + " " + joined);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> again = DecodeFrames(joined);
        ASSERT_EQ(again.size(), frames.size());
        // Compared inside ASSERT_TRUE, since ASSERT_EQ would print both frames, hundreds of
        // kilobytes of binary, on a failure.
        for (size_t k = 0; k < frames.size(); k++)
            ASSERT_TRUE(again[k] == frames[k]) << "frame " << k;
        const Sound heard = DecodeSound(joined);
        EXPECT_TRUE(heard.samples == sound.samples) << "the sound";
        const std::vector<double> clicks = Clicks(heard);
        ASSERT_EQ(clicks.size(), 3u);
        EXPECT_NEAR(clicks[1], 2.5, 1024.0 / 44100);
        EXPECT_NEAR(DecodeVideo(joined).seconds, 5.0, 0.001);
    }
    // A WebM is joined the same way: its frames and length, the sound of one run.
    ASSERT_EQ(Run(FXPULSE_CAPTURE, "--frames 120 --scale 1 --jobs 1 " + Path("one.webm")).code, 0);
    ASSERT_EQ(Run(FXPULSE_CAPTURE, "--frames 120 --scale 1 --jobs 2 " + Path("two.webm")).code, 0);
    // These videos are not lossless, so the pictures are not compared byte by byte: the count, the
    // length and the sound have to do.
    EXPECT_EQ(DecodeFrames(Path("two.webm")).size(), 120u);
    EXPECT_DOUBLE_EQ(DecodeVideo(Path("two.webm")).seconds, DecodeVideo(Path("one.webm")).seconds);
    EXPECT_TRUE(DecodeSound(Path("two.webm")).samples == DecodeSound(Path("one.webm")).samples);
}

// As long as the disk holds: --until counts the frames as the release asks for them, past
// what used to be a cap of 10,000 (a GIF, the quickest to make at the program's size).
TEST_F(Capture, AsManyFramesAsTheDiskHolds)
{
    // 200.01 x 50 = 10000.5, so the frame that reaches the time asked for is number 10001, at
    // 200.02 s. Counted from 0 that makes 10002 frames. At 50 Hz a frame lasts 2 hundredths, which
    // a GIF can hold without dropping any.
    const Result r = Run(FXSKELETON_CAPTURE, "--rate 50 --until 200.01 " + Path("long.gif"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("10002 frames"), std::string::npos) << r.err;
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, Path("long.gif").c_str(), nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    int frames = 0;
    // Counts the packets, one for each image, without decoding them, which keeps ten thousand
    // frames quick.
    for (; av_read_frame(format, packet) >= 0; frames++)
        av_packet_unref(packet);
    av_packet_free(&packet);
    avformat_close_input(&format);
    EXPECT_EQ(frames, 10002) << "0 s to 200.02 s at 50 Hz, a frame each";
}

// --fit WxH: a frame of that size with the picture at the largest whole scale, centred on
// black (320 x 240 in 1920 x 1080: x4 at 320, 60); a video of it keeps 2 x 2 colour blocks.
TEST_F(Capture, FitPutsThePictureScaledAndCentredInAFrameOfThatSize)
{
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--fit 1920x1080 " + Path("fit.png")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--scale 4 " + Path("x4.png")).code, 0);
    int w = 0, h = 0, w4 = 0, h4 = 0;
    const std::vector<uint32_t> fit = ReadPng(Path("fit.png"), &w, &h), x4 = ReadPng(Path("x4.png"), &w4, &h4);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    ASSERT_EQ(w4, 1280);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The picture is 1280 x 960 at (320, 60), so it ends before column 1600 and row 1020.
            // Outside it the frame must be exactly black, on all four sides.
            const bool inside = x >= 320 && x < 1600 && y >= 60 && y < 1020;
            const uint32_t want = inside ? x4[(size_t)((y - 60) * w4 + x - 320)] : 0;
            ASSERT_EQ(fit[(size_t)(y * w + x)], want) << x << "," << y;
        }
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--fit 1920x1080 --frames 2 " + Path("fit.mp4")).code, 0);
    const Decoded v = DecodeVideo(Path("fit.mp4"));
    EXPECT_EQ(v.width, 1920);
    EXPECT_EQ(v.height, 1080);
    EXPECT_LE(ChannelDistance(v.first[(size_t)(60 * 1920 + 60)], 0), 3) << "the border is black";
    // The middle of picture pixel (60, 60): column 320 + 240 + 2 = 562, row 60 + 240 + 2 = 302. A
    // wrong offset or scale would read something else there.
    EXPECT_LE(ChannelDistance(v.first[(size_t)((60 + 60 * 4 + 2) * 1920 + 320 + 60 * 4 + 2)], 0xB29933u), 3)
        << "the ground, scaled and moved";
}

// A program that ends with its music (at 20 s): a video without --frames runs to its end,
// said first; more --frames than are left end there too, said; a time after the end has no
// picture.
TEST_F(Capture, AVideoOfAProgramThatEndsRunsToItsEnd)
{
    // At 10 Hz the frames fall on 19.5, 19.6 and so on up to 20.0: six of them, 0.6 s of video.
    Result r = Run(FXPULSE_CAPTURE, "--at 19.5 --rate 10 --scale 1 " + Path("end.mp4"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "fxpulse-capture: the program ends with its music at 20.00 s: 6 frames from 19.50 s\n");
    EXPECT_NEAR(DecodeVideo(Path("end.mp4")).seconds, 0.6, 0.001) << "19.5 s to 20.0 s, that frame the last";
    r = Run(FXPULSE_CAPTURE, "--at 19.5 --rate 10 --frames 20 --scale 1 " + Path("cut.webm"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "fxpulse-capture: the program ended itself after 6 of the 20 frames; the capture ends there\n");
    EXPECT_NEAR(DecodeVideo(Path("cut.webm")).seconds, 0.6, 0.02) << "to an Opus frame";
    // A moment after the program's end cannot be shown, so this is a failure and not a picture of
    // the last frame.
    r = Run(FXPULSE_CAPTURE, "--at 21 " + Path("after.png"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "fxpulse-capture: the program ended itself before --at\n");
    EXPECT_FALSE(fs::exists(Path("after.png")));
}

// A fault in the effect is one line with its place, a failed capture, and no file.
TEST_F(Capture, AnEffectsFaultIsSaidWithItsPlace)
{
    const struct {
        const char* args;  // the frames before --at are made too: at 0.5 Hz, 0 s and 2 s only
        int code;
        const char* said;
    } cases[] = {
        {"--at 0.5", 0, ""},
        {"--at 1", 128 + SIGSEGV, "fxfaults-capture: wrote past the end of the frame buffer in FFX_Render, faults.cpp:18\n"},
        {"--at 2 --rate 0.5", 128 + SIGABRT, "fxfaults-capture: crashed: SIGABRT in FFX_Render, faults.cpp:17\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The first case leaves a picture. Without this the later ones would find it and seem to
        // have written a file in spite of the fault.
        fs::remove(dir / "fault.png");
        const Result r = Run(FXFAULTS_CAPTURE, std::string(c.args) + " " + Path("fault.png"));
        EXPECT_EQ(fs::exists(dir / "fault.png"), c.code == 0);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer may see the guard page first: then its own report, with the place, and exit 1.
        if (c.code == 128 + SIGSEGV && r.code == 1) {
            EXPECT_NE(r.err.find("faults.cpp:18"), std::string::npos) << r.err;
            continue;
        }
#endif
        EXPECT_EQ(r.err, c.said);
        // 128 plus the signal's number is the usual way for a shell to report a process ended by
        // one.
        EXPECT_EQ(r.code, c.code);
    }
}

TEST_F(Capture, OutThroughASymbolicLinkWritesItsTarget)
{
    fs::create_directories(dir / "pictures");
    // A relative target counts from the folder of the link, not from the folder the test runs in.
    fs::create_symlink("pictures/real.png", dir / "link.png");
    ASSERT_EQ(Run(FXSKELETON_CAPTURE, Path("link.png")).code, 0);
    // Renaming a finished file onto the given name would replace the link itself. It has to
    // survive, with the picture in the file it points to.
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    int w = 0, h = 0;
    EXPECT_EQ(ReadPng(Path("pictures/real.png"), &w, &h).size(), 320u * 240u);
}

TEST_F(Capture, ANameAsLongAsTheFileSystemAllows)
{
    // 251 + 4 = 255 bytes, the usual longest name on Linux. A temporary name made by adding
    // something to this one would be too long, so the tool has to manage without that.
    const std::string name = std::string(251, 'n') + ".gif";
    ASSERT_EQ(Run(FXSKELETON_CAPTURE, "--frames 2 " + Path(name)).code, 0);
    EXPECT_TRUE(fs::exists(dir / name));
}

// A small file system of its own (needs the right to mount one).
TEST_F(Capture, AFullFileSystemKeepsThePreviousFileAndNamesTheReason)
{
    fs::create_directories(dir / "small");
    if (mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << strerror(errno);
    // Unmounts on every way out of the test, a failed ASSERT included, and before TearDown, which
    // could not remove a folder that is still a mount point.
    struct Unmount {
        std::string at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{(dir / "small").string()};

    // This small GIF fits into the 64 KB and is the earlier file that the next run must not harm.
    ASSERT_EQ(Run(FXSKELETON_CAPTURE, Path("small/a.gif")).code, 0);
    const std::string before = Bytes(Path("small/a.gif"));
    const Result r = Run(TVSCENE_CAPTURE, "--frames 100 " + Path("small/a.gif"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("small/a.gif: No space left on device"), std::string::npos) << r.err;
    // The old file is unchanged to the byte, so the new frames cannot have been written over it;
    // it may be replaced only once the new one is complete.
    EXPECT_EQ(Bytes(Path("small/a.gif")), before);

    // A series is all or nothing: two pictures fit, the third does not.
    const Result series = Run(TVSCENE_CAPTURE, "--frames 20 " + Path("small/s-%04d.png"));
    EXPECT_EQ(series.code, 1);
    EXPECT_NE(series.err.find("No space left on device"), std::string::npos) << series.err;
    // The pictures that did fit must be gone again, and temporary files with them: just the GIF
    // from before is left.
    for (const auto& entry : fs::directory_iterator(dir / "small"))
        EXPECT_EQ(entry.path().filename(), "a.gif");
}

}  // namespace
