// The television scene: its primitives on a marked canvas, its picture at chosen
// times, and the whole program through the host.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <utility>

#include "fx.h"
#include "harness.h"
#include "tvscene.h"

namespace {

// A pixel that still holds this value was never written, which is how the tests find both missing
// and stray pixels.
const uint32_t kMarker = 0x12345678u;
const uint32_t kInk = 0xFFABCDEFu;

// The primitives draw through the global FFX_canvas, which the constructor points at this object's
// pixels. So the Canvas built last is the one they paint, and a test that compares two pictures
// builds the second just before it calls the primitives. The pointer is good only while that
// Canvas lives, and a copy would leave it at the original's pixels.
struct Canvas {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(320 * 240, kMarker);
    Canvas() { FFX_canvas = pixels.data(); }
    uint32_t At(int x, int y) const { return pixels[(size_t)(y * 320 + x)]; }
};

// ------------------------------------------------------------------ primitives

using Pixels = std::map<std::pair<int, int>, uint32_t>;

// The n pixels start at (x, y) and move by the step, so Span(30, 30, 10, -1, 1) runs from (30, 30)
// to (21, 39). That matches a line to (20, 40), whose end is not drawn.
Pixels Span(int x, int y, int n, int stepX, int stepY, uint32_t colour = kInk)
{
    Pixels p;
    for (int i = 0; i < n; i++)
        p[{x + i * stepX, y + i * stepY}] = colour;
    return p;
}

// The lit part of a bar: segments firstSegment to 9, each 7 wide and 3 high, set 4 rows apart so
// that one row between them keeps what was there. A level of n from 1 to 10 lights the last n
// segments, so level 3 has firstSegment 7 and covers rows y + 28 to y + 38.
Pixels SegmentRows(int x, int y, int firstSegment)
{
    Pixels p;
    for (int k = firstSegment; k < 10; k++)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 7; c++)
                p[{x + c, y + 4 * k + r}] = FFX_meterColours[k];
    return p;
}

struct PrimitiveCase {
    const char* name;
    // A lambda without captures converts to this plain pointer. The drawing waits until the test
    // calls it, when a Canvas is in place.
    void (*draw)();
    Pixels expected;  // every other pixel keeps the marker
};

// The line cases fit one rule: as many pixels as the larger signed difference, offsets cut toward
// zero, the start drawn and the end not. From (0, 20) to (2, 0) the differences are 2 and -20, so
// two pixels come out, 10 rows apart. When neither difference is positive nothing is drawn.
// SegmentRows reads FFX_meterColours while this table is built, before main, so the colours must
// be set by then.
const PrimitiveCase kPrimitiveCases[] = {
    {"RectSinglePixel", [] { FFX_FillRect(5, 5, 5, 5, kInk); }, {{{5, 5}, kInk}}},
    {"RectEmptyRows", [] { FFX_FillRect(5, 6, 5, 5, kInk); }, {}},
    {"RectEmptyColumns", [] { FFX_FillRect(6, 5, 5, 9, kInk); }, {}},
    {"RectCornersInclusive", [] { FFX_FillRect(318, 238, 319, 239, kInk); },
     {{{318, 238}, kInk}, {{319, 238}, kInk}, {{318, 239}, kInk}, {{319, 239}, kInk}}},
    {"LineTenPixelsNotEleven", [] { FFX_Line(20, 30, 30, 30, kInk); }, Span(20, 30, 10, 1, 0)},
    {"LineDownRight", [] { FFX_Line(0, 0, 4, 2, kInk); },
     {{{0, 0}, kInk}, {{1, 0}, kInk}, {{2, 1}, kInk}, {{3, 1}, kInk}}},
    {"LineSteepDown", [] { FFX_Line(0, 0, 2, 4, kInk); },
     {{{0, 0}, kInk}, {{0, 1}, kInk}, {{1, 2}, kInk}, {{1, 3}, kInk}}},
    {"LineDownLeft", [] { FFX_Line(30, 30, 20, 40, kInk); }, Span(30, 30, 10, -1, 1)},
    {"LineStraightUp", [] { FFX_Line(10, 10, 10, 0, kInk); }, {}},
    {"LineStraightLeft", [] { FFX_Line(10, 10, 0, 10, kInk); }, {}},
    {"LineUpLeft", [] { FFX_Line(10, 10, 5, 3, kInk); }, {}},
    {"LineZeroLength", [] { FFX_Line(7, 7, 7, 7, kInk); }, {}},
    {"LineStraightDown", [] { FFX_Line(4, 2, 4, 6, kInk); }, Span(4, 2, 4, 0, 1)},
    {"LineUpRightBroken", [] { FFX_Line(0, 20, 2, 0, kInk); }, {{{0, 20}, kInk}, {{1, 10}, kInk}}},
    {"LineUpRightStopsShort", [] { FFX_Line(0, 3, 2, 0, kInk); }, {{{0, 3}, kInk}, {{1, 2}, kInk}}},
    {"LineDownLeftShallow", [] { FFX_Line(3, 0, 0, 2, kInk); }, {{{3, 0}, kInk}, {{2, 1}, kInk}}},
    {"LineDownLeftBroken", [] { FFX_Line(20, 0, 0, 2, kInk); }, {{{20, 0}, kInk}, {{10, 1}, kInk}}},
    // Ends far away, where a 32-bit difference would wrap round to a long line the other way.
    {"LineFarLeft", [] { FFX_Line(100, 0, INT32_MIN, 0, kInk); }, {}},
    {"LineFarUp", [] { FFX_Line(0, 100, 0, INT32_MIN, kInk); }, {}},
    {"LineFromFarRight", [] { FFX_Line(INT32_MAX, 5, -5, 5, kInk); }, {}},
    {"BarLevel3", [] { FFX_Bar(100, 50, 3); }, SegmentRows(100, 50, 7)},
    {"BarLevel10", [] { FFX_Bar(100, 50, 10); }, SegmentRows(100, 50, 0)},
    {"BarLevel25", [] { FFX_Bar(100, 50, 25); }, SegmentRows(100, 50, 0)},
    {"BarLevel1", [] { FFX_Bar(100, 50, 1); }, SegmentRows(100, 50, 9)},
    {"BarLevel0", [] { FFX_Bar(100, 50, 0); }, {}},
    {"BarLevelMinus4", [] { FFX_Bar(100, 50, -4); }, {}},
};

class Primitive : public testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitive, WritesExactlyItsPixels)
{
    Canvas canvas;
    GetParam().draw();
    const Pixels& want = GetParam().expected;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            // A pixel missing from the map must still hold the marker, so drawing too much fails
            // just as drawing too little does.
            auto it = want.find({x, y});
            ASSERT_EQ(canvas.At(x, y), it == want.end() ? kMarker : it->second) << "at " << x << "," << y;
        }
}

// The case names become part of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Primitive, testing::ValuesIn(kPrimitiveCases),
                         [](const testing::TestParamInfo<PrimitiveCase>& info) { return info.param.name; });

TEST(Primitive, BarLevel3UsesTheThreeGreenestColours)
{
    EXPECT_EQ(FFX_meterColours[7], 0xFF4CFF00u);
    EXPECT_EQ(FFX_meterColours[8], 0xFF33FF00u);
    EXPECT_EQ(FFX_meterColours[9], 0xFF19FF00u);
    const Pixels p = SegmentRows(0, 0, 7);
    // The map sorts by x and then y, so its first entry is the top of the left column, row 4 x 7 =
    // 28, and its last is the bottom of the right column, row 4 x 9 + 2 = 38.
    EXPECT_EQ(p.begin()->first.second, 28);
    EXPECT_EQ(p.rbegin()->first.second, 38);
}

// ------------------------------------------------------------------ scene

class Scene : public testing::Test {
protected:
    // The clock has to be set before FFX_Init, which seeds the snow from it; the tests that know
    // the texture rely on 12345.
    void SetUp() override
    {
        headless::SetClock(12345);
        ASSERT_EQ(FFX_Init(nullptr), 1);
    }
    void Render(float t) { FFX_Render(canvas.pixels.data(), t); }
    Canvas canvas;
};

struct LevelCase {
    float t;
    int32_t level0, level1, level4, level5;
};

TEST_F(Scene, LevelsFollowTheirFormulas)
{
    // The scene's own single-precision factors, bit for bit.
    uint32_t bits10, bits2;
    // Compared as bits because the values sit just under round ones: 0x4127FFFF is one float step
    // below 10.5, and 0x401FFFFC is four below 2.5.
    memcpy(&bits10, &FFX_level0Factor, 4);
    memcpy(&bits2, &FFX_level1Factor, 4);
    EXPECT_EQ(bits10, 0x4127FFFFu);
    EXPECT_EQ(bits2, 0x401FFFFCu);

    // The factors in the notes are 1 less the cube of b: 1 - 0.008 = 0.992 and 1 - 0.512 = 0.488.
    // The products, about 10.416 and 5.124, are then cut to 10 and 5.
    const LevelCase cases[] = {
        {0.0f, 10, 4, 0, 0},
        {0.3f, 10, 3, -2, 20},    // b = 0.2: trunc(0.992 x 10.499999) = 10
        {0.45f, 5, 0, 1, -11},    // b = 0.8: trunc(0.488 x 10.499999) = 5
        {2.02f, 10, 4, -1, 0},
    };
    for (const LevelCase& c : cases) {
        Render(c.t);
        SCOPED_TRACE(c.t);
        EXPECT_EQ(FFX_levels[0], c.level0);
        EXPECT_EQ(FFX_levels[1], c.level1);
        EXPECT_EQ(FFX_levels[4], c.level4);
        EXPECT_EQ(FFX_levels[5], c.level5);
        for (int i : {2, 3, 6, 7})
            EXPECT_EQ(FFX_levels[i], 0);
    }
}

TEST_F(Scene, ColoursOfBackgroundPanelAndScreenAtTimeZero)
{
    Render(0.0f);
    EXPECT_EQ(canvas.At(0, 0), 0xFFB29933u);
    EXPECT_EQ(canvas.At(319, 239), 0xFFB29933u);
    EXPECT_EQ(canvas.At(220, 70), 0xFF000000u);
    // The panel's right edge is inclusive: column 309 is still black and 310 is background again.
    EXPECT_EQ(canvas.At(309, 112), 0xFF000000u);
    EXPECT_EQ(canvas.At(310, 112), 0xFFB29933u);
    EXPECT_EQ(canvas.At(10, 140), 0xFF000000u);
    EXPECT_EQ(canvas.At(209, 229), 0xFF000000u);
    EXPECT_EQ(canvas.At(14, 180), 0xFF000000u);  // the screen's border left of the snow
    // A full bar at x = 222 and four segments at x = 231; the other slots stay black.
    EXPECT_EQ(canvas.At(222, 72), FFX_meterColours[0]);
    EXPECT_EQ(canvas.At(228, 110), FFX_meterColours[9]);
    // Level 4 lights segments 6 to 9, so segment 6 is the first coloured one and segment 5 stays
    // black.
    EXPECT_EQ(canvas.At(231, 72 + 4 * 6), FFX_meterColours[6]);
    EXPECT_EQ(canvas.At(231, 72 + 4 * 5), 0xFF000000u);
    // Row 108 is the top of segment 9 (72 + 36), which any level of 1 or more would light, so
    // black here shows that slots 2 to 7 are empty.
    for (int x = 240; x < 300; x++)
        EXPECT_EQ(canvas.At(x, 108), 0xFF000000u) << x;
}

TEST_F(Scene, SnowRowsMapToTextureRowsWithBands)
{
    Render(0.0f);
    for (int y = 145; y <= 223; y++) {
        // At time 0 row 145 shows texture row 1, and the texture wraps at row 214, where 70 % 70 =
        // 0. Texture rows whose remainder by 20 is under 5 are black bands, so the first snow
        // appears at row 149.
        const int d = (y - 144) % 70;
        SCOPED_TRACE(y);
        for (int x = 15; x < 205; x++) {
            const uint32_t want = d % 20 >= 5 ? FFX_snow[d * 200 + (x - 15)] : 0xFF000000u;
            ASSERT_EQ(canvas.At(x, y), want) << x;
        }
    }
}

// The layers painted one over another, each whole, with the primitives: what the
// scene's composed render must equal, pixel for pixel, on a canvas of leftovers.
std::vector<uint32_t> Layered(float seconds)
{
    // Widened before any arithmetic, since t * 50 in single precision can round up to the next
    // whole row.
    const double t = seconds;
    Canvas c;
    FFX_FillRect(0, 0, 319, 239, 0xFFB29933);
    FFX_FillRect(220, 70, 309, 112, 0xFF000000);
    // Reads the levels left by the last FFX_Render, so the caller must render the same time first.
    for (int32_t i = 0; i < 8; i++)
        FFX_Bar(222 + 9 * i, 72, FFX_levels[i]);
    FFX_FillRect(10, 140, 209, 229, 0xFF000000);
    int32_t d = FFX_Trunc(t * 50);
    for (int32_t y = 145; y <= 223; y++) {
        // The step comes before the row is used, so row 145 shows offset + 1. The sum is 64-bit
        // because d may start at INT32_MAX, where adding 1 in 32 bits would overflow.
        d = (int32_t)(((int64_t)d + 1) % 70);
        if (d % 20 >= 5)
            memcpy(&c.pixels[(size_t)(y * 320 + 15)], &FFX_snow[d * 200], 190 * 4);
    }
    // The two ends lie opposite each other on a circle of radius 10 about (100, 20). Each is cut
    // to whole pixels only after the centre is added.
    const double s = 10 * sin(10 * t), co = 10 * cos(10 * t);
    FFX_Line(FFX_Trunc(100 + s), FFX_Trunc(20 + co), FFX_Trunc(100 - s), FFX_Trunc(20 - co), 0);
    // Each row is x0, y0, x1, y1 with the end not drawn, so {260, 225, 270, 225} fills x = 260 to
    // 269.
    const int32_t strokes[12][4] = {{260, 220, 260, 230}, {269, 220, 269, 230}, {260, 225, 270, 225},
                                    {275, 220, 275, 230}, {275, 220, 285, 220}, {275, 225, 283, 225},
                                    {275, 230, 285, 230}, {290, 220, 300, 220}, {290, 220, 290, 225},
                                    {290, 225, 300, 225}, {299, 225, 299, 230}, {290, 230, 300, 230}};
    for (const int32_t* k : strokes)
        FFX_Line(k[0], k[1], k[2], k[3], 0);
    return c.pixels;
}

TEST_F(Scene, TheRenderIsTheLayersPaintedOneOverAnother)
{
    // 600 frames reach about 10.4 s. The snow repeats every 70 / 50 = 1.4 s, so it goes round
    // about seven times.
    for (int frame = 0; frame < 600; frame++) {
        const float t = (float)frame * 0.0173f;
        // A fresh canvas for each frame starts full of markers, so a pixel the composed render
        // skips cannot pass on the strength of the frame before.
        Canvas composed;
        FFX_Render(composed.pixels.data(), t);  // also sets the levels the layers use
        ASSERT_EQ(composed.pixels, Layered(t)) << "t = " << t;
    }
}

TEST_F(Scene, SnowOffsetTruncatesTheDoubleProduct)
{
    // 2.02f * 50 is 100.99999904632568 in double, so d starts at 100: row 145 shows texture row 31.
    Render(2.02f);
    // Row 145 shows (100 + 1) % 70 = 31, which is outside the black bands as 31 % 20 = 11. A
    // single-precision product would round to 101 and show row 32.
    EXPECT_EQ(memcmp(&canvas.pixels[145 * 320 + 15], &FFX_snow[31 * 200], 190 * 4), 0);
}

// The class table, written out here: each of the generator's numbers from the seed
// (the clock at FFX_Init) gives exactly its class, boundaries included.
TEST_F(Scene, TextureClassesFollowTheGeneratorExactly)
{
    // Restarts the generator from the seed SetUp gave, so the loop must draw one number for each
    // texel, in the same order as FFX_Init.
    RND_Seed(12345);
    int boundaryHits = 0;
    for (int i = 0; i < FFX_SNOW_ROWS * FFX_SNOW_COLUMNS; i++) {
        // Whole-number division gives 0 to 100, and 100 comes only from 32767 itself.
        const int32_t a = RND_Int() * 100 / 32767;
        const uint32_t want = a >= 93 ? 0xFFCCCCCCu : a >= 86 ? 0xFF999999u : a >= 10 ? 0u : 0xFF0F0F0Fu;
        ASSERT_EQ(FFX_snow[i], want) << "texel " << i << ", a = " << a;
        // Counts the values on either side of each class limit, so the test cannot pass without
        // having tried them. About 6 in 100 of the 14,000 texels should fall there, some 840, far
        // above the 100 asked for.
        boundaryHits += a == 93 || a == 92 || a == 86 || a == 85 || a == 10 || a == 9;
    }
    EXPECT_GT(boundaryHits, 100);
}

TEST_F(Scene, TextureHoldsOnlyTheFourClassesAndNeverChanges)
{
    std::map<uint32_t, int> counts;
    for (uint32_t texel : FFX_snow)
        counts[texel]++;
    for (auto& [colour, n] : counts)
        EXPECT_TRUE(colour == 0xFFCCCCCCu || colour == 0xFF999999u || colour == 0u || colour == 0xFF0F0F0Fu)
            << std::hex << colour;
    // Roughly the class sizes: 8, 7, 76 and 10 of every 101 values.
    EXPECT_NEAR(counts[0u] / 14000.0, 0.75, 0.03);
    EXPECT_NEAR(counts[0xFF0F0F0Fu] / 14000.0, 0.10, 0.02);

    const std::vector<uint32_t> before(std::begin(FFX_snow), std::end(FFX_snow));
    for (float t : {0.0f, 1.5f, 77.7f})
        Render(t);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(FFX_snow)));
}

TEST_F(Scene, TextureColumns190To199AreNeverShown)
{
    // This overwrites the global texture; the next test gets a proper one because SetUp runs
    // FFX_Init again.
    for (uint32_t& texel : FFX_snow)
        texel = 0x00000000;
    for (int row = 0; row < 70; row++)
        for (int col = 190; col < 200; col++)
            FFX_snow[row * 200 + col] = 0xFFFF00FFu;
    // Each step of 1/50 s moves the snow by one texture row, so 70 steps take it once round from
    // each starting time.
    for (float t : {0.0f, 0.5f, 1.0f, 1.4f})
        for (int d = 0; d < 70; d++) {
            Render(t + d / 50.0f);
            for (uint32_t p : canvas.pixels)
                ASSERT_NE(p, 0xFFFF00FFu);
        }
}

TEST_F(Scene, SameTextureForTheSameClock)
{
    // A copy is needed because the next FFX_Init rebuilds FFX_snow in place.
    const std::vector<uint32_t> first(std::begin(FFX_snow), std::end(FFX_snow));
    headless::SetClock(12345);
    FFX_Init(nullptr);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), std::begin(FFX_snow)));
    headless::SetClock(12346);
    FFX_Init(nullptr);
    EXPECT_FALSE(std::equal(first.begin(), first.end(), std::begin(FFX_snow)));
}

TEST_F(Scene, SpinningLineIsDrawnAsTheLinePrimitiveDrawsIt)
{
    for (float t : {0.0f, 0.05f, 0.2f, 0.4f}) {
        Render(t);
        // Built after the render, so that the primitives below paint here and not on the picture
        // under test.
        Canvas expected;
        FFX_FillRect(0, 0, 319, 239, 0xFFB29933);
        const double w = 10.0 * t, s = 10 * sin(w), c = 10 * cos(w);
        FFX_Line(FFX_Trunc(100 + s), FFX_Trunc(20 + c), FFX_Trunc(100 - s), FFX_Trunc(20 - c), 0);
        SCOPED_TRACE(t);
        // The line stays within 10 pixels of (100, 20), so this box holds all of it and otherwise
        // only background.
        for (int y = 5; y <= 35; y++)
            for (int x = 85; x <= 115; x++)
                ASSERT_EQ(canvas.At(x, y), expected.At(x, y)) << x << "," << y;
    }
    // At t = 0 the segment points straight up (100, 30) -> (100, 10): nothing is drawn.
    Render(0.0f);
    for (int y = 5; y <= 35; y++)
        EXPECT_EQ(canvas.At(100, y), 0xFFB29933u);
    // Just past t = pi/20 it runs right to left and one row down: a single pixel, (109, 19).
    // At 3 pi/20 it runs left to right and flat: x = 90 to 108.
    Render(0.15707963f);
    // The ends are cut to (109, 19) and (90, 20). The differences are -19 and 1, so by the line's
    // rule just one pixel is drawn.
    for (int x = 85; x <= 115; x++)
        for (int y : {19, 20})
            EXPECT_EQ(canvas.At(x, y) == 0u, x == 109 && y == 19) << x << "," << y;
    Render(0.47123890f);
    // From 90 to 109 there are 19 pixels with the end left out. Either row is accepted, because
    // the ends sit on the edge between rows 19 and 20.
    for (int x = 85; x <= 115; x++)
        EXPECT_EQ(canvas.At(x, 19) == 0u || canvas.At(x, 20) == 0u, x >= 90 && x <= 108) << x;
}

TEST_F(Scene, MonogramStrokes)
{
    Render(0.0f);
    const Pixels strokes[] = {
        Span(260, 220, 10, 0, 1, 0), Span(269, 220, 10, 0, 1, 0), Span(260, 225, 10, 1, 0, 0),
        Span(275, 220, 10, 0, 1, 0), Span(275, 220, 10, 1, 0, 0), Span(275, 225, 8, 1, 0, 0),
        Span(275, 230, 10, 1, 0, 0), Span(290, 220, 10, 1, 0, 0), Span(290, 220, 5, 0, 1, 0),
        Span(290, 225, 10, 1, 0, 0), Span(299, 225, 5, 0, 1, 0), Span(290, 230, 10, 1, 0, 0),
    };
    Pixels all;
    for (const Pixels& s : strokes)
        all.insert(s.begin(), s.end());
    // The box is wider than the letters on all sides, so a stroke that runs one pixel too far is
    // caught as well.
    for (int y = 215; y <= 235; y++)
        for (int x = 255; x <= 305; x++)
            ASSERT_EQ(canvas.At(x, y), all.count({x, y}) ? 0u : 0xFFB29933u) << x << "," << y;
}

TEST_F(Scene, NearAPoleOfTanTheLevelStaysDefined)
{
    // 4.5 t = pi/2: the product is huge, and whatever level results, the bar stays in its slot.
    Render((float)(M_PI / 9));
    EXPECT_GT(FFX_levels[5], 1000000);
    // Slot 5 starts at x = 222 + 9 x 5 = 267. Its pixels may be black or a meter colour, but
    // background would mean the panel was damaged.
    for (int y = 72; y <= 110; y++)
        EXPECT_NE(canvas.At(267, y), 0xFFB29933u);
    // FFX_Trunc stops at the ends of the 32-bit range and turns NaN into 0; a plain cast of such a
    // double is undefined in C++.
    EXPECT_EQ(FFX_Trunc(1e10), INT32_MAX);
    EXPECT_EQ(FFX_Trunc(-1e10), INT32_MIN);
    EXPECT_EQ(FFX_Trunc(HUGE_VAL), INT32_MAX);
    EXPECT_EQ(FFX_Trunc(NAN), 0);
    EXPECT_EQ(FFX_Trunc(-2.9), -2);
    EXPECT_EQ(FFX_Trunc(2147483646.9), 2147483646);
}

TEST_F(Scene, EveryFrameTimeIsDefined)
{
    // The host never gets this far, but a direct call may: offsets beyond the 32-bit
    // range, infinities and NaN all draw the static parts as usual.
    for (float t : {4.3e7f, 3.0e38f, INFINITY, -INFINITY, NAN, -1.0f}) {
        Render(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(canvas.At(0, 0), 0xFFB29933u);
        // This point is in the screen's black border, above and left of the snow, so it does not
        // depend on the time.
        EXPECT_EQ(canvas.At(12, 142), 0xFF000000u);
        EXPECT_EQ(canvas.At(260, 222), 0u);
    }
}

TEST(Random, SameSeedSameNumbersInRange)
{
    RND_Seed(42);
    std::vector<int32_t> a;
    for (int i = 0; i < 1000; i++)
        a.push_back(RND_Int());
    RND_Seed(42);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(RND_Int(), a[(size_t)i]);
    // With a fixed seed the draws are the same on each run, so whether both ends of the range turn
    // up is not left to chance.
    RND_Seed(0);
    int32_t lo = 32767, hi = 0;
    for (int i = 0; i < 100000; i++) {
        const int32_t r = RND_Int();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

// ------------------------------------------------------------------ whole program

TEST(Tvscene, FrontSurfaceShowsExactlyWhatTheSceneDrew)
{
    headless::SetClock(777);
    headless::KeepFrames(true);
    // The clock moves on 1234 ms for the second frame, and the close request ends the run after
    // two frames, at 0 and 1.234 s.
    headless::Script({headless::ClockAt(777 + 1234).At(1), headless::CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), 2u);
    for (int frame = 0; frame < 2; frame++) {
        Canvas expected;
        // Nothing here calls FFX_Init, so the expected pictures use the snow the program made from
        // clock 777 and left in FFX_snow. They must therefore be rendered after the run.
        FFX_Render(expected.pixels.data(), frame == 0 ? 0.0f : 1.234f);
        EXPECT_EQ(headless::Frames()[(size_t)frame].pixels, expected.pixels) << "frame " << frame;
    }
}

}  // namespace
