// A program with music on the headless back-end: what reaches the device, the frame time
// as the music's position, silence without a device, and what the effect reads of it.
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "fx.h"
#include "fxsync.h"
#include "harness.h"
#include "probe.h"
#include "vorbis.h"

namespace {

const int32_t kRate = 44100;
const double kMusicSeconds = 20.0;

// The whole test music as the decoder gives it, stereo frames.
std::vector<int16_t> Decoded()
{
    int error = 0;
    stb_vorbis* stream = VORBIS_OpenMusic(&error);
    std::vector<int16_t> all;
    int16_t buffer[4096 * 2];
    for (int got; stream && (got = stb_vorbis_get_samples_short_interleaved(stream, 2, buffer, 4096 * 2)) > 0;)
        all.insert(all.end(), buffer, buffer + got * 2);
    stb_vorbis_close(stream);
    return all;
}

// Runs the program for `frames` frames, the clock going on `stepMs` after each.
void RunFrames(int frames, uint32_t stepMs)
{
    headless::OnPresent([stepMs](uint64_t) { headless::AdvanceClock(stepMs); });
    headless::Script({headless::CloseRequest().At((uint64_t)frames)});
    ASSERT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(probe.times.size(), (size_t)frames);
}

// The program ends itself at the music's end, as Escape ends it: the frame at that time is
// the last, FFX_Close runs, and the exit code is 0.
TEST(Music, TheDevicePlaysTheMusicItsPositionIsTheTimeAndItsEndEndsTheProgram)
{
    headless::KeepSound(true);
    headless::OnPresent([](uint64_t) { headless::AdvanceClock(16); });
    headless::Script({headless::CloseRequest().At(1400)});  // 22.4 s: never reached
    ASSERT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(headless::SoundRate(), kRate);
    const std::vector<int16_t> music = Decoded();
    ASSERT_NEAR(music.size() / 2.0 / kRate, kMusicSeconds, 0.01);
    const uint32_t endMs = (uint32_t)(music.size() / 2 * 1000 / kRate);
    ASSERT_EQ(probe.times.size(), (size_t)(endMs + 15) / 16 + 1) << "frames to the music's end, that one the last";
    EXPECT_GE(probe.times.back(), FX_Seconds(endMs));
    EXPECT_EQ(probe.closes, 1);
    EXPECT_EQ(probe.rendersAfterClose, 0);
    for (size_t i = 0; i < probe.times.size(); i++)
        ASSERT_EQ(probe.times[i], FX_Seconds((DWORD)(16 * i))) << "frame " << i;

    const std::vector<int16_t> given = headless::SoundGiven();
    ASSERT_GE(given.size(), music.size());
    EXPECT_TRUE(std::equal(music.begin(), music.end(), given.begin())) << "the music as decoded, from its start";
    EXPECT_TRUE(std::all_of(given.begin() + (ptrdiff_t)music.size(), given.end(), [](int16_t s) { return s == 0; }))
        << "silence after it";
}

// A device whose clock runs slower than the machine's (each report behind where the clock
// took the time) or faster: the time never goes back, and stays with the device's.
class DeviceSpeed : public testing::TestWithParam<int32_t> {};

TEST_P(DeviceSpeed, BetweenTheDevicesReportsTheTimeGoesOnByTheClockAndNeverBack)
{
    // A device that tells its position per buffer of 1024 frames (23.2 ms), a frame every 5 ms.
    headless::SoundSteps(1024);
    headless::SoundSpeed(GetParam());
    RunFrames(300, 5);
    const double speed = GetParam() / 1000.0;
    for (size_t i = 1; i < probe.times.size(); i++) {
        const double position = floor(5.0 * (double)i * speed * kRate / 1000.0 / 1024.0) * 1024.0 / kRate;
        ASSERT_GE(probe.times[i], probe.times[i - 1]) << "frame " << i;
        ASSERT_NEAR(probe.times[i], position, 1024.0 / kRate + 0.0051 + 0.0232 * fabs(1 - speed)) << "frame " << i;
    }
    int still = 0;
    for (size_t i = 1; i < probe.times.size(); i++)
        still += probe.times[i] == probe.times[i - 1];
    EXPECT_LT(still, 10 + (speed < 1 ? 300 * (1 - speed) * 5 : 0)) << "the time moves between the device's reports";
}

INSTANTIATE_TEST_SUITE_P(Music, DeviceSpeed, testing::Values(1000, 900, 1100));

TEST(Music, WithoutADeviceTheTimeIsTheClocksAndTheSilenceIsSaidOnce)
{
    headless::FailCalls(FaultPoint::WaveOutOpen, 1, 1);
    testing::internal::CaptureStderr();
    RunFrames(100, 16);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "no sound device: the music stays silent, and the frames take their time from the clock\n");
    for (size_t i = 0; i < probe.times.size(); i++)
        ASSERT_EQ(probe.times[i], FX_Seconds((DWORD)(16 * i))) << "frame " << i;
}

// Ogg music has no rows and no notes: 0 rows, every channel 1000000, each said once.
TEST(Music, OggMusicHasNoRowsAndNoHitsSaidOnce)
{
    testing::internal::CaptureStderr();
    for (float seconds : {0.5f, 1.0f}) {
        FX_frameTime = seconds;
        EXPECT_EQ(SYNC_Row(), 0.0f);
        EXPECT_EQ(SYNC_Hit(0), 1000000.0f);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SYNC_Row: the program's music is no tracker module (fx_add_program ... MUSIC song.xm has rows); it "
              "reads 0\n"
              "SYNC_Hit(0): the program's music is no tracker module (fx_add_program ... MUSIC song.xm has notes); "
              "every channel reads 1000000\n");
}

// A device that fails while it plays (a block it refuses, the ninth: the first after the eight
// it was opened with): said once, and the time goes on by the clock, never back.
TEST(Music, ADeviceThatFailsWhilePlayingIsSaidOnceAndTheClockGoesOn)
{
    headless::FailCalls(FaultPoint::WaveOutWrite, 9, 1000);
    testing::internal::CaptureStderr();
    RunFrames(200, 16);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "the sound device failed: the music stays silent, and the frames take their time from the clock\n");
    for (size_t i = 1; i < probe.times.size(); i++)
        ASSERT_GT(probe.times[i], probe.times[i - 1]) << "frame " << i;
    EXPECT_NEAR(probe.times.back(), 199 * 0.016, 0.2);
}

// What the effect reads at a time: the level, and the band that is strongest.
struct Heard {
    float level;
    int32_t loudestBand;
    float loudest;
};

const int32_t kBands = 32;

Heard HearAt(float seconds)
{
    FX_frameTime = seconds;
    float bands[kBands];
    SYNC_Spectrum(bands, kBands);
    const int32_t loudest = (int32_t)(std::max_element(bands, bands + kBands) - bands);
    return {SYNC_Level(), loudest, bands[loudest]};
}

// The band of a frequency: 32 bands from 30 Hz to 16 kHz, evenly in pitch.
int32_t BandOf(double hz)
{
    return (int32_t)floor(kBands * log(hz / 30.0) / log(16000.0 / 30.0));
}

TEST(Sync, LevelAndSpectrumFollowTheMusicAtTheFrameTime)
{
    struct Case {
        float seconds;
        float low, high;  // the level
        double hz;        // the loudest frequency; 0: silence
        float loudest;    // at least
    } cases[] = {
        {0.5f, 0.77f, 0.83f, 440, 0.75f},    // the tone at a quarter of full scale: -12 dB
        {1.015f, 0.85f, 1.0f, 2000, 0.75f},  // a click, heard from 1 s to 1.01 s
        {4.015f, 0.85f, 1.0f, 2000, 0.75f},  // the last click, after a seek back and forth
        {2.0f, 0.77f, 0.83f, 440, 0.75f},
        {0.0f, 0.0f, 0.0f, 0, 0.0f},  // nothing heard yet at the start
        {19.5f, 0.77f, 0.83f, 440, 0.75f},
        {20.5f, 0.0f, 0.0f, 0, 0.0f},    // after the end
        {100000.0f, 0.0f, 0.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const Heard h = HearAt(c.seconds);
        EXPECT_GE(h.level, c.low) << c.seconds << " s";
        EXPECT_LE(h.level, c.high) << c.seconds << " s";
        if (c.hz > 0) {
            EXPECT_NEAR(h.loudestBand, BandOf(c.hz), 1) << c.seconds << " s";
            EXPECT_GT(h.loudest, c.loudest) << c.seconds << " s";
        } else {
            EXPECT_EQ(h.loudest, 0.0f) << c.seconds << " s";
        }
    }
    // The same time reads the same, however it was reached.
    const Heard first = HearAt(2.5f), other = HearAt(0.25f), again = HearAt(2.5f);
    (void)other;
    EXPECT_EQ(first.level, again.level);
    EXPECT_EQ(first.loudest, again.loudest);
}

TEST(Sync, OddBandCountsAreFilledAndNothingIsWrittenForNone)
{
    FX_frameTime = 0.5f;
    for (int32_t count : {1, 7, 3000}) {
        std::vector<float> bands((size_t)count + 1, -1.0f);
        SYNC_Spectrum(bands.data(), count);
        EXPECT_TRUE(std::all_of(bands.begin(), bands.end() - 1, [](float b) { return b >= 0.0f && b <= 1.0f; }))
            << count << " bands";
        EXPECT_EQ(bands.back(), -1.0f) << count << " bands";
    }
    float untouched = -1.0f;
    SYNC_Spectrum(&untouched, 0);
    SYNC_Spectrum(nullptr, 4);
    EXPECT_EQ(untouched, -1.0f);
}

TEST(Fft, MatchesTheDirectTransform)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int32_t n : {1, 2, 4, 8, 64, 2048}) {
        std::vector<float> re(n), im(n);
        for (int32_t i = 0; i < n; i++)
            re[i] = value(random), im[i] = value(random);
        const std::vector<float> inRe = re, inIm = im;
        FFT_Transform(re.data(), im.data(), n);
        double worst = 0;
        for (int32_t k = 0; k < n; k++) {
            double sumRe = 0, sumIm = 0;
            for (int32_t i = 0; i < n; i++) {
                const double angle = -2.0 * FFT_PI * (double)k * i / n;
                sumRe += inRe[i] * cos(angle) - inIm[i] * sin(angle);
                sumIm += inRe[i] * sin(angle) + inIm[i] * cos(angle);
            }
            worst = std::max(worst, hypot(re[k] - sumRe, im[k] - sumIm));
        }
        EXPECT_LT(worst, 1e-5 * n + 1e-6) << "n = " << n;
    }
}

}  // namespace
