// Whole-program runs of the host in its direct mode: the frame transfer's rows and pitch.
#include <gtest/gtest.h>
#include <string.h>

#include "fx.h"
#include "harness.h"
#include "probe.h"

namespace {

using headless::CloseRequest;
using headless::Call;

const uint8_t kFill = 0xAB;
const int32_t kRow = 320 * 4;

// Gives each pixel its own value: x fits in the low 12 bits and y sits above them, so 17,33
// becomes 0xFF021011. The 0xFF top byte keeps a pattern pixel from ever equalling the 0xABABABAB
// fill.
uint32_t PatternPixel(int x, int y)
{
    return 0xFF000000u | (uint32_t)(y << 12) | (uint32_t)x;
}

void DrawPattern()
{
    probe.onRender = [](void* fb, float) {
        uint32_t* p = (uint32_t*)fb;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                p[y * 320 + x] = PatternPixel(x, y);
    };
}

// Marks both surfaces' memory, padding included, before the first frame.
headless::Event FillSurfaces()
{
    // The surfaces are looked up when the event is delivered, during the run, not when the script
    // is built.
    return Call([] {
        for (core::SurfaceView v : {platform::FrontSurface(), platform::BackSurface()})
            memset(v.pixels, kFill, (size_t)v.pitch * (size_t)v.height);
    });
}

bool RowIsFill(const uint8_t* row, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; i++)
        if (row[i] != kFill)
            return false;
    return true;
}

TEST(Transfer, WidePitchLeavesThePaddingUntouched)
{
    // Each surface row becomes 1280 + 96 = 1376 bytes, so a copy that assumed tightly packed rows
    // would land in the wrong place.
    const int32_t pitch = kRow + 96;
    headless::SetPitch(pitch);
    DrawPattern();
    headless::Script({FillSurfaces().At(0), CloseRequest().At(3)});
    EXPECT_EQ(platform::StartProgram(), 0);
    const core::SurfaceView front = headless::Front();
    ASSERT_EQ(front.pitch, pitch);
    for (int y = 0; y < 240; y++) {
        const uint8_t* row = front.pixels + (size_t)y * (size_t)pitch;
        for (int x = 0; x < 320; x++) {
            uint32_t p;
            memcpy(&p, row + x * 4, 4);
            ASSERT_EQ(p, PatternPixel(x, y)) << x << "," << y;
        }
        // The fill must survive past byte 1280 of each row, which shows that the copy stops at the
        // picture's width.
        ASSERT_TRUE(RowIsFill(row + kRow, pitch - kRow)) << "padding of row " << y;
    }
}

TEST(Transfer, AFailedCopyLockSkipsTheCopyButStillFlips)
{
    DrawPattern();
    // Each frame locks twice, first to learn the pitch and then to copy, so call 2 is the first
    // copy.
    headless::FailCalls(FaultPoint::Lock, 2, 1, DDERR_SURFACEBUSY);  // the first frame's copy
    headless::KeepFrames(true);
    headless::Script({FillSurfaces().At(0), CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), 2u);
    // Nothing was copied but the flip went ahead, so the first picture is still the fill.
    for (uint32_t p : headless::Frames()[0].pixels)
        ASSERT_EQ(p, 0xABABABABu);
    EXPECT_EQ(PixelAt(headless::Frames()[1], 17, 33), PatternPixel(17, 33));
}

TEST(Transfer, AFailedPitchLockCopiesEveryRowOverTheFirst)
{
    DrawPattern();
    // Without the first lock the host has no pitch to step by, so all 240 rows land on row 0 and
    // the last one, row 239, is what remains there. Rows 1 to 239 keep the fill.
    headless::FailCalls(FaultPoint::Lock, 1, 1, DDERR_SURFACEBUSY);
    headless::KeepFrames(true);
    headless::Script({FillSurfaces().At(0), CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    // The surface was unlocked afterwards, or the flip would have been refused.
    ASSERT_EQ(headless::Frames().size(), 2u);
    const platform::Picture& f = headless::Frames()[0];
    for (int x = 0; x < 320; x++)
        ASSERT_EQ(PixelAt(f, x, 0), PatternPixel(x, 239));
    for (int y = 1; y < 240; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(PixelAt(f, x, y), 0xABABABABu);
    // The pitch is asked for again on the next frame, so one failure spoils one picture.
    EXPECT_EQ(PixelAt(headless::Frames()[1], 5, 200), PatternPixel(5, 200));
}

TEST(Transfer, DirectModeCopiesPixelsUnchangedAndTheReadOutOverlaysThem)
{
    DrawPattern();
    headless::KeepFrames(true);
    // Space arrives between the two frames, so the first is the bare pattern and the second
    // carries the text.
    headless::Script({headless::KeyDown(backend::Key::Space).At(1), CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), 2u);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(PixelAt(headless::Frames()[0], x, y), PatternPixel(x, y));
    // The text lands in the back surface only; the frame buffer keeps the picture.
    const std::vector<bool> ink = TextMask("0.0 fps", 64, 10);
    const platform::Picture& shown = headless::Frames()[1];
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(Rgb(PixelAt(shown, x, y)), ink[(size_t)(y * 64 + x)] ? 0xFFFFFFu : Rgb(PatternPixel(x, y)));
}

}  // namespace
