// The diagonal test pattern, run end to end through the host.
#include <gtest/gtest.h>

#include "fx.h"
#include "harness.h"

namespace {

TEST(Fxskeleton, ShowsAWhiteDiagonalOnBlack)
{
    headless::KeepFrames(true);
    // Close comes once two frames are out, hence exactly two pictures.
    headless::Script({headless::CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), 2u);
    for (const platform::Picture& f : headless::Frames()) {
        ASSERT_EQ(f.width, 320);
        ASSERT_EQ(f.height, 240);
        // The diagonal ends at 239,239, so columns 240 to 319 must stay black. Rgb drops the top
        // byte, which may hold anything.
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(Rgb(PixelAt(f, x, y)), x == y ? 0xFFFFFFu : 0u) << x << "," << y;
    }
}

TEST(Fxskeleton, EscapeQuitsWithZero)
{
    headless::Script({headless::KeyDown(backend::Key::Escape).At(3)});
    EXPECT_EQ(platform::StartProgram(), 0);
    // Escape arrives after frames 0, 1 and 2, and no further frame follows it.
    EXPECT_EQ(headless::FramesPresented(), 3u);
    EXPECT_EQ(platform::GivenToPlatform().title, "cname");  // its window's title, as ever
}

}  // namespace
