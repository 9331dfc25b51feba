// A host configured for a mode the display cannot offer.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

TEST(BadMode, ReportsTheModeThenTheModule)
{
    EXPECT_EQ(platform::StartProgram(), 0);
    const auto& boxes = platform::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Video mode not found\n");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[1].text, "DDRAW_Init");
    EXPECT_EQ(boxes[1].caption, "ERROR");
    EXPECT_EQ(headless::FramesPresented(), 0u);
}

}  // namespace
