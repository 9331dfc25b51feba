// The live runner on the headless back-end: a small effect in a folder of its own is
// changed, broken, mended and made to refuse its start while the program runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "live.h"

namespace fs = std::filesystem;

namespace {

// Fills the frame with one colour; Init's result is given too.
std::string Effect(const char* colour, const char* initResult = "1", const char* broken = "")
{
    return std::string("#include \"fx.h\"\n"
                       "static const uint32_t kColour = ") + colour + ";" + broken + "\n"
           "int32_t FFX_Init(void*) { return " + initResult + "; }\n"
           "void FFX_Render(void* fb, float) {\n"
           "    uint32_t* p = (uint32_t*)fb;\n"
           "    for (int32_t i = 0; i < FX_WIDTH * FX_HEIGHT; i++) p[i] = kColour;\n"
           "}\n"
           "void FFX_Close(void) {}\n";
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
        build = {FX_CXX, "-shared", "-fPIC", "-O0", "-I" FX_SOURCE_DIR "/host", "-I" FX_SOURCE_DIR "/platform/include",
                 "-DFX_CONFIG_WIDTH=320", "-DFX_CONFIG_HEIGHT=240", "-DFX_CONFIG_DEPTH=32", "-Wl,-Bsymbolic",
                 source, FX_SOURCE_DIR "/tools/live_module.cpp", "-o", module};
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& text) { std::ofstream(source) << text; }
    void Configure()
    {
        std::string command;
        for (const std::string& a : build)
            command += "'" + a + "' ";
        ASSERT_EQ(system(command.c_str()), 0) << command;
        live::Configure({"solid", build, module, {(dir / "effect").string()}});
    }

    fs::path dir;
    std::string source, module;
    std::vector<std::string> build;
};

uint32_t Centre(const platform::Picture& p)
{
    return Rgb(PixelAt(p, 160, 100));
}

// White text in the bottom rows: the runner's message.
bool ShowsMessage(const platform::Picture& p)
{
    for (int y = 232; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (Rgb(PixelAt(p, x, y)) == 0xFFFFFFu)
                return true;
    return false;
}

TEST_F(Live, SavesAreSwappedInBetweenFramesAndBadOnesLeaveTheEffectRunning)
{
    Write(Effect("0xFF112233"));
    Configure();
    // Each step: what the frames must show before the next save is written.
    struct Step {
        uint32_t colour;
        bool message;
        std::string next;  // the save that follows; empty: the end
    };
    const Step steps[] = {
        {0x112233, false, Effect("0xFF445566")},
        {0x445566, false, Effect("0xFF778899", "1", " int broken(")},  // does not build
        {0x445566, true, Effect("0xFF778899")},                          // mended
        {0x778899, false, Effect("0xFFAABBCC", "0")},                    // refuses to start
        {0x778899, true, ""},
    };
    size_t step = 0;
    const double deadline = Seconds() + 50;
    headless::SetFrameLimit(UINT64_MAX);
    headless::OnPresent([&](uint64_t) {
        headless::AdvanceClock(16);
        const platform::Picture shown = platform::Capture(headless::Front());
        if (Centre(shown) == steps[step].colour && ShowsMessage(shown) == steps[step].message) {
            if (steps[step].next.empty()) {
                headless::RequestClose();
                return;
            }
            Write(steps[step].next);
            step++;
        } else if (Seconds() > deadline) {
            ADD_FAILURE() << "step " << step << " not reached; the frames show " << std::hex << Centre(shown);
            headless::RequestClose();
        }
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(step, 4u);
}

TEST_F(Live, ACrashInTheEffectEndsTheRunNamingItAndTheSignal)
{
    Write("#include \"fx.h\"\n"
          "int32_t FFX_Init(void*) { return 1; }\n"
          "void FFX_Render(void*, float) { *(volatile int*)nullptr = 1; }\n"
          "void FFX_Close(void) {}\n");
    Configure();
    EXPECT_EXIT(platform::StartProgram(), testing::KilledBySignal(SIGSEGV), "the effect solid crashed: SIGSEGV");
}

}  // namespace
