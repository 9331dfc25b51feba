// The capture tools, run as a user runs them.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fx.h"
#include "harness.h"
#include "tvscene.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int code;
    std::string err;
};

class Capture : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("capture_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Result Run(const std::string& tool, const std::string& args)
    {
        const std::string errFile = (dir / "stderr.txt").string();
        const std::string command = tool + " " + args + " 2>" + errFile;
        const int status = system(command.c_str());
        std::ifstream in(errFile);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(errFile);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
    std::string Path(const std::string& name) { return (dir / name).string(); }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

// Reads an 8-bit RGB PNG into 0x00RRGGBB pixels.
std::vector<uint32_t> ReadPng(const std::string& path, int* width, int* height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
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

TEST_F(Capture, TvsceneAtATimeIsWhatTheSceneDrawsThen)
{
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 1.5 --clock 4242 " + Path("tv.png")).code, 0);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = ReadPng(Path("tv.png"), &w, &h);
    ASSERT_EQ(shown.size(), 320u * 240u);
    headless::SetClock(4242);
    FFX_Init(nullptr);
    std::vector<uint32_t> expected(320 * 240);
    FFX_Render(expected.data(), 1.5f);
    for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(shown[i], expected[i] & 0xFFFFFF) << "pixel " << i;
}

TEST_F(Capture, TheSameClockGivesTheSameBytes)
{
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 0.75 --fps --clock 99 " + Path("a.png")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 0.75 --fps --clock 99 " + Path("b.png")).code, 0);
    ASSERT_EQ(Run(TVSCENE_CAPTURE, "--at 0.75 --fps --clock 100 " + Path("c.png")).code, 0);
    EXPECT_EQ(Bytes(Path("a.png")), Bytes(Path("b.png")));
    EXPECT_NE(Bytes(Path("a.png")), Bytes(Path("c.png")));
}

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

struct BadArguments {
    const char* args;
    const char* named;
};

TEST_F(Capture, BadArgumentsExitWithTwoNamingTheArgument)
{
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
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(TVSCENE_CAPTURE, c.args);
        EXPECT_EQ(r.code, 2);
        std::istringstream lines(r.err);
        std::string first, second;
        std::getline(lines, first);
        std::getline(lines, second);
        EXPECT_NE(first.find(c.named), std::string::npos) << first;
        EXPECT_EQ(second.rfind("usage: tvscene-capture ", 0), 0u) << second;
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Capture, AnUnwritableOutputExitsWithOneNamingThePath)
{
    const std::string missing = Path("no/such/dir/out.png");
    const Result r = Run(TVSCENE_CAPTURE, missing);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
}

TEST_F(Capture, AReadOnlyDirectoryGetsNoFile)
{
    fs::create_directories(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (access((dir / "ro").c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user may write into read-only directories";
    const Result r = Run(TVSCENE_CAPTURE, "--frames 4 " + Path("ro/a.gif"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ro/a.gif"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

}  // namespace
