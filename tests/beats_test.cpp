// When the level rises against the frames: twenty beats of 50 ms at uneven times, read at the
// frame times of three frame rates. A picture may follow a beat; it must never lead it.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "fx.h"
#include "fxsync.h"

namespace {

const double kBeats[] = {FX_TEST_BEATS};
const double kBeatSeconds = 0.05;

float LevelAt(double seconds)
{
    FX_frameTime = (float)seconds;
    return SYNC_Level();
}

TEST(Beats, TheLevelRisesAtTheFirstFrameAfterEachBeatAndNeverBefore)
{
    // The tone alone reads 0.80; a beat heard for a millisecond or more reads above 0.83.
    const float kRisen = 0.83f;
    std::string early, late;
    for (int rate : {30, 60, 144}) {
        for (double beat : kBeats) {
            // Frames from 0.3 s before the beat (the one before has died away) up to the first
            // one a millisecond or more after it (one exactly on the beat has heard a sample).
            int64_t frame = (int64_t)ceil((beat - 0.3) * rate);
            for (; frame / (double)rate < beat; frame++) {
                const float level = LevelAt(frame / (double)rate);
                if (level >= kRisen)
                    early += "  " + std::to_string(rate) + " Hz, beat at " + std::to_string(beat) + " s: " +
                             std::to_string(level) + " at " + std::to_string(frame / (double)rate) + " s\n";
            }
            if (frame / (double)rate < beat + 0.001)
                frame++;
            const float level = LevelAt(frame / (double)rate);
            if (level < kRisen)
                late += "  " + std::to_string(rate) + " Hz, beat at " + std::to_string(beat) + " s: " +
                        std::to_string(level) + " at " + std::to_string(frame / (double)rate) + " s\n";
        }
    }
    EXPECT_EQ(early, "") << "risen before the beat was heard";
    EXPECT_EQ(late, "") << "not risen at the first frame after the beat";
}

TEST(Beats, ABeatReachesItsFullLevelWithinAFrameAt60Hz)
{
    for (double beat : kBeats) {
        const float full = LevelAt(beat + kBeatSeconds - 0.001);
        EXPECT_GT(full, 0.97f) << "beat at " << beat << " s, at its end";
        EXPECT_NEAR(LevelAt(beat + 1.0 / 60), full, 0.01f) << "beat at " << beat << " s, a 60-Hz frame after";
    }
}

}  // namespace
