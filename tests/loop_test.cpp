// A program whose music loops (fx_add_program ... LOOP): at the music's end the music and the
// time start again from 0, and the program runs on.
#include <gtest/gtest.h>

#include <vector>

#include "fx.h"
#include "harness.h"
#include "probe.h"
#include "vorbis.h"

namespace {

TEST(Loop, AtTheMusicsEndTheMusicAndTheTimeStartAgain)
{
    headless::KeepSound(true);
    headless::OnPresent([](uint64_t) { headless::AdvanceClock(16); });
    headless::Script({headless::CloseRequest().At(1000)});  // 16 s: past the 10-s music's end
    ASSERT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(probe.times.size(), 1000u) << "it runs on past the end";

    int error = 0;
    stb_vorbis* stream = VORBIS_OpenMusic(&error);
    ASSERT_NE(stream, nullptr);
    const uint32_t rate = stb_vorbis_get_info(stream).sample_rate;
    const uint32_t endMs = (uint32_t)(stb_vorbis_stream_length_in_samples(stream) * 1000u / rate);
    std::vector<int16_t> start(4096 * 2);
    VORBIS_Read(stream, start.data(), 4096);
    stb_vorbis_close(stream);

    const size_t again = (endMs + 15) / 16;  // the first frame at or after the end
    for (size_t i = 0; i < probe.times.size(); i++) {
        const DWORD ms = (DWORD)(16 * (i < again ? i : i - again));
        ASSERT_EQ(probe.times[i], FX_Seconds(ms)) << "frame " << i;
    }
    const std::vector<size_t> clears = headless::SoundCleared();
    ASSERT_EQ(clears.size(), 1u) << "the device moved once, to the start";
    const std::vector<int16_t> given = headless::SoundGiven();
    ASSERT_GE(given.size(), clears[0] * 2 + start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), given.begin() + (ptrdiff_t)clears[0] * 2))
        << "the music from its start again";
    EXPECT_EQ(probe.closes, 1);
}

}  // namespace
