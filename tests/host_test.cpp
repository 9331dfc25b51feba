// Whole-program runs of the host in its palettised mode, around a recording effect.
#include <gtest/gtest.h>
#include <string.h>

#include "fx.h"
#include "harness.h"
#include "probe.h"

namespace {

using headless::ActivateApp;
using headless::CloseRequest;
using headless::KeyDown;
using headless::Call;

// Palette index 100 is 0x64 in each channel of the grey ramp. The top byte is left out because Rgb
// removes it before comparing.
const uint32_t kGrey100 = 0x646464;

// Paints every frame with palette index 100, so text over it is easy to tell apart.
void PaintGrey100()
{
    // One byte per pixel here, so the buffer is 320 * 240 bytes with no factor of 4.
    probe.onRender = [](void* fb, float) { memset(fb, 100, 320 * 240); };
}

// ------------------------------------------------------------------ start-up

struct Box {
    // True when the box's owner must be FX_window, false when it must have no owner.
    bool ownedByWindow;
    const char* text;
    const char* caption;
    UINT style;
};

// One way for start-up to fail. The test calls arrange before the program starts, and boxes lists
// the message boxes in the order they must appear.
struct StartupCase {
    const char* name;
    void (*arrange)();
    std::vector<Box> boxes;
    FaultPoint firstSkipped;  // the step after the failing one never ran
};

// A display failure shows two boxes: a specific one owned by the window, then this general one
// with no owner.
const Box kDdrawInit = {false, "DDRAW_Init", "ERROR", MB_ICONWARNING};

// The rows follow the order of the start-up steps, and FailCalls(step, 1, 1) makes the first call
// of a step fail once. FFX_Init comes after the whole display set-up, so the step skipped by its
// failure is the first Lock of the frame loop.
const StartupCase kStartupCases[] = {
    {"RegisterClass", [] { headless::FailCalls(FaultPoint::RegisterClass, 1, 1); },
     {{false, "WIN_Init", "ERROR", MB_ICONWARNING}}, FaultPoint::CreateWindow},
    {"CreateWindow", [] { headless::FailCalls(FaultPoint::CreateWindow, 1, 1); },
     {{false, "WIN_Init", "ERROR", MB_ICONWARNING}}, FaultPoint::DirectDrawCreate},
    {"DirectDrawCreate", [] { headless::FailCalls(FaultPoint::DirectDrawCreate, 1, 1); },
     {{true, "Could not create Direct Draw Instance\n", "Error", MB_OK}, kDdrawInit},
     FaultPoint::SetCooperativeLevel},
    {"NoDevice", [] { headless::RemoveDevice(); },
     {{true, "Could not create Direct Draw Instance\n", "Error", MB_OK}, kDdrawInit},
     FaultPoint::SetCooperativeLevel},
    {"SetCooperativeLevel", [] { headless::FailCalls(FaultPoint::SetCooperativeLevel, 1, 1); },
     {{true, "Could not take control of the screen\n", "Error", MB_OK}, kDdrawInit}, FaultPoint::SetDisplayMode},
    {"SetDisplayMode", [] { headless::FailCalls(FaultPoint::SetDisplayMode, 1, 1); },
     {{true, "Video mode not found\n", "Error", MB_OK}, kDdrawInit}, FaultPoint::CreateSurface},
    // The palettised mode asks the display for 32 bits, never 8.
    {"Only8BitModeOffered", [] { headless::OfferModes({{320, 240, 8}, {640, 480, 32}}); },
     {{true, "Video mode not found\n", "Error", MB_OK}, kDdrawInit}, FaultPoint::CreateSurface},
    {"CreateSurface", [] { headless::FailCalls(FaultPoint::CreateSurface, 1, 1); },
     {{true, "Could not create the primary surface\n", "Error", MB_OK}, kDdrawInit},
     FaultPoint::GetAttachedSurface},
    {"GetAttachedSurface", [] { headless::FailCalls(FaultPoint::GetAttachedSurface, 1, 1); },
     {{true, "Could not get the back surface\n", "Error", MB_OK}, kDdrawInit}, FaultPoint::Lock},
    {"FFX_Init", [] { probe.initResult = 0; },
     {{false, "FFX_Init", "ERROR", MB_ICONWARNING}}, FaultPoint::Lock},
};

class Startup : public testing::TestWithParam<StartupCase> {};

TEST_P(Startup, ShowsItsBoxesInOrderAndExitsWithZero)
{
    const StartupCase& c = GetParam();
    c.arrange();
    EXPECT_EQ(platform::StartProgram(), 0);

    const auto& shown = platform::MessageBoxes();
    // This has to stop the test on a mismatch, because the loop below uses the index of a shown
    // box to read c.boxes.
    ASSERT_EQ(shown.size(), c.boxes.size());
    for (size_t i = 0; i < shown.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].text, c.boxes[i].text);
        EXPECT_EQ(shown[i].caption, c.boxes[i].caption);
        EXPECT_EQ(shown[i].style, c.boxes[i].style);
        if (c.boxes[i].ownedByWindow) {
            EXPECT_NE(shown[i].owner, nullptr);
            // FX_window still holds the handle after the run has ended, so it can be compared
            // here.
            EXPECT_EQ(shown[i].owner, FX_window);
        } else {
            EXPECT_EQ(shown[i].owner, nullptr);
        }
    }
    // Shows that start-up stopped at the failing step instead of reporting it and carrying on.
    EXPECT_EQ(headless::Calls(c.firstSkipped), 0);
    EXPECT_EQ(headless::FramesPresented(), 0u);
    EXPECT_TRUE(probe.times.empty());
    // FFX_Close pairs with a successful FFX_Init, so it is not called even when FFX_Init itself
    // was the step that failed.
    EXPECT_EQ(probe.closes, 0);
}

INSTANTIATE_TEST_SUITE_P(EachFailure, Startup, testing::ValuesIn(kStartupCases),
                         [](const testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

// What the host asks of Windows, as the platform received it.
TEST(Startup, HandsThePlatformItsClassWindowAndDisplayRequests)
{
    // A desktop size unlike the 320 x 240 mode shows where the window takes its size from.
    headless::SetDesktop(1024, 768);
    headless::Script({CloseRequest().At(1)});
    EXPECT_EQ(platform::StartProgram(), 0);
    const platform::Given& g = platform::GivenToPlatform();
    EXPECT_EQ(g.windowClass.style, (UINT)(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(g.windowClass.lpfnWndProc, WIN_Proc);
    EXPECT_EQ(g.windowClass.cbClsExtra, 0);
    EXPECT_EQ(g.windowClass.cbWndExtra, 0);
    EXPECT_NE(g.windowClass.hInstance, nullptr);
    EXPECT_EQ(g.windowClass.hIcon, LoadIconA(NULL, IDI_APPLICATION));
    EXPECT_NE(g.windowClass.hIcon, nullptr);
    EXPECT_EQ(g.windowClass.hCursor, LoadCursorA(NULL, IDC_ARROW));
    EXPECT_EQ(g.windowClass.hbrBackground, nullptr);
    EXPECT_EQ(g.windowClass.lpszMenuName, nullptr);
    EXPECT_STREQ(g.windowClass.lpszClassName, "cname");

    EXPECT_EQ(g.exStyle, 0u);
    EXPECT_EQ(g.className, "cname");
    EXPECT_EQ(g.title, "fxprobe8");  // a program's window is titled with its name
    EXPECT_EQ(g.style, WS_POPUP);
    // The window covers the desktop as it was before the display mode changed.
    EXPECT_EQ(std::vector<int>({g.x, g.y, g.width, g.height}), std::vector<int>({0, 0, 1024, 768}));
    EXPECT_EQ(g.parent, nullptr);
    EXPECT_EQ(g.menu, nullptr);
    EXPECT_EQ(g.createParam, nullptr);

    // The plain numbers here and below check the values that reach the platform, so a wrong
    // constant in a header cannot agree with itself.
    EXPECT_EQ(g.cooperativeLevel, 0x51u);
    // The effect draws 8-bit indices but the display is asked for 32 bits, since the host expands
    // the palette while copying.
    EXPECT_EQ(std::vector<DWORD>({g.modeWidth, g.modeHeight, g.modeBpp, g.refreshRate, g.modeFlags}),
              std::vector<DWORD>({320, 240, 32, 0, 0}));
    EXPECT_EQ(g.surfaceDesc.dwSize, sizeof(DDSURFACEDESC2));
    EXPECT_EQ(g.surfaceDesc.dwFlags, 0x21u);
    EXPECT_EQ(g.surfaceDesc.ddsCaps.dwCaps, 0x218u);
    EXPECT_EQ(g.surfaceDesc.dwBackBufferCount, 1u);
    EXPECT_EQ(std::vector<DWORD>({g.attachedCaps.dwCaps, g.attachedCaps.dwCaps2, g.attachedCaps.dwCaps3,
                                  g.attachedCaps.dwCaps4}),
              std::vector<DWORD>({DDSCAPS_BACKBUFFER, 0, 0, 0}));
}

TEST(Startup, EffectInitRunsAfterTheDisplayAndNotOnAnEarlierFailure)
{
    // This is the last display step before FFX_Init in the table above, so failing it shows that
    // the effect waits for the complete display.
    headless::FailCalls(FaultPoint::GetAttachedSurface, 1, 1);
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(probe.inits, 0);
}

// ------------------------------------------------------------------ frame loop

TEST(FrameLoop, ProducesNoFrameBeforeActivation)
{
    // Showing the window would otherwise activate it and frames would start at once.
    headless::ActivateOnShow(false);
    // OnWait events are delivered when the host blocks for a message. The check comes before the
    // activation, so it sees the count while the program is still inactive.
    headless::Script({
        Call([] { EXPECT_EQ(headless::FramesPresented(), 0u); }).OnWait(),
        ActivateApp(true).OnWait(),
        CloseRequest().At(2),
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(probe.times.size(), 2u);
    // At least one wait means that the loop blocked rather than spinning while inactive.
    EXPECT_GE(headless::Waits(), 1u);
}

TEST(FrameLoop, BlocksWhileInactiveAndResumesOnActivation)
{
    // Frames 0 to 2 are shown, then the loop blocks with the count at 3. After reactivation two
    // more frames bring it to 5 and the close arrives.
    headless::Script({
        ActivateApp(false).At(3),
        Call([] { EXPECT_EQ(headless::FramesPresented(), 3u); }).OnWait(),
        ActivateApp(true).OnWait(),
        CloseRequest().At(5),
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(headless::FramesPresented(), 5u);
    // Both OnWait events are delivered within a single wait, so a second one would mean that the
    // loop blocked again while active.
    EXPECT_EQ(headless::Waits(), 1u);
}

TEST(FrameLoop, WaitingWithNothingLeftToDeliverEndsTheRunInsteadOfHanging)
{
    headless::Script({ActivateApp(false).At(1)});
    // The run ends the process with an exit code, so it needs a death test: the program runs in a
    // child process and the message is matched against its error output.
    EXPECT_EXIT(platform::StartProgram(), testing::ExitedWithCode(headless::kStuckExitCode), "WaitMessage would block forever");
}

TEST(FrameLoop, DrainsQueuedMessagesBeforeTheNextFrame)
{
    PaintGrey100();
    headless::KeepFrames(true);
    // Three toggles queued together: all are handled before frame 2, which shows the read-out.
    headless::Script({
        Call([] {
            // Posting straight to the queue makes all three messages pending at the same moment.
            for (int i = 0; i < 3; i++)
                PostMessageA(FX_window, WM_KEYDOWN, VK_SPACE, 0);
        }).At(1),
        CloseRequest().At(2),
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    // One toggle would also leave the read-out on, so the pictures alone cannot prove that the
    // queue was emptied. The probe peeks at the queue on each render, and this count would catch a
    // leftover message.
    EXPECT_EQ(probe.rendersWithMessageWaiting, 0);
    ASSERT_EQ(headless::Frames().size(), 2u);
    EXPECT_TRUE(ShowsText(headless::Frames()[0], "", kGrey100));
    EXPECT_TRUE(ShowsText(headless::Frames()[1], "0.0 fps", kGrey100));
}

TEST(FrameLoop, FrameTimeComesFromTheClockAndSurvivesAWrap)
{
    // The clock starts 256 ms before the 32-bit wrap. The second frame, 250 ms later, is still 6
    // ms short of it, and the third comes 100 ms after it: 256 + 100 = 356 ms. Unsigned
    // subtraction gives the right difference across the wrap.
    headless::SetClock(0xFFFFFF00u);
    headless::Script({
        headless::ClockAt(0xFFFFFF00u + 250).At(1),
        headless::ClockAt(0x00000064u).At(2),  // 0x164 ms after the start, across the wrap
        CloseRequest().At(3),
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(probe.times.size(), 3u);
    EXPECT_EQ(probe.times[0], 0.0f);
    EXPECT_EQ(probe.times[1], 0.25f);
    EXPECT_EQ(probe.times[2], 356.0f / 1000.0f);
}

// Rounded once, from the exact quotient: extended precision would round twice here.
TEST(FrameLoop, FrameTimeIsTheSinglePrecisionQuotientOnEveryBuild)
{
    // 16777219 is 2^24 + 3, which a float cannot hold, so it becomes 16777220, and a thousandth of
    // that rounds to 16777.220703125. Dividing the exact integer in higher precision would give
    // 16777.219 and round to 16777.21875 instead.
    headless::Script({headless::ClockAt(16777219).At(1), CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(probe.times.size(), 2u);
    EXPECT_EQ(probe.times[1], 16777.220703125f);
}

TEST(FrameLoop, AfterAPauseTheFrameTimeHasJumpedByThePause)
{
    // The clock moves from 100 to 5100 while the loop is blocked. The pause is not subtracted, so
    // the effect sees time go from 0.1 straight to 5.1.
    headless::Script({
        headless::ClockAt(100).At(1),
        ActivateApp(false).At(2),
        headless::ClockAt(5100).OnWait(),
        ActivateApp(true).OnWait(),
        CloseRequest().At(3),
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(probe.times, std::vector<float>({0.0f, 0.1f, 5.1f}));
}

TEST(FrameLoop, ARetrievalErrorDoesNotEndTheLoop)
{
    // GetMessage returns 0 for the quit message and -1 for an error, so the loop may stop on 0 but
    // not on every result that isn't positive.
    headless::FailCalls(FaultPoint::GetMessage, 1, 1);
    headless::Script({KeyDown(backend::Key::A).At(1), CloseRequest().At(3)});
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(headless::FramesPresented(), 3u);
    // The later close request was still handled in full, with the window destroyed and the effect
    // closed once.
    EXPECT_FALSE(platform::HasWindow());
    EXPECT_EQ(probe.closes, 1);
}

TEST(FrameLoop, StartTimeIsTakenAfterTheEffectInitialises)
{
    // Initialising takes 5 s on the test clock. A start time read before it would make the first
    // frame 5.0 instead of 0.0.
    probe.onInit = [](void*) { headless::AdvanceClock(5000); };
    headless::Script({CloseRequest().At(1)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(probe.times.size(), 1u);
    EXPECT_EQ(probe.times[0], 0.0f);
}

TEST(FrameLoop, EffectSeesAZeroedBufferFirstAndIsClosedOnceAfterTheLoop)
{
    headless::Script({KeyDown(backend::Key::Escape).At(4)});
    EXPECT_EQ(platform::StartProgram(), 0);
    // The flag starts as false, so it can be true only if a first frame was rendered and its
    // buffer examined.
    EXPECT_TRUE(probe.firstFrameAllZero);
    EXPECT_EQ(probe.inits, 1);
    EXPECT_EQ(probe.closes, 1);
    EXPECT_EQ(probe.rendersAfterClose, 0);
    EXPECT_EQ(probe.times.size(), 4u);
}

// FX_End ends the program as Escape does, after the frame that asked: that frame is shown,
// none follows, FFX_Close runs once and the exit code is 0. Asked twice, it ends once.
TEST(FrameLoop, FxEndClosesAfterTheFrameThatAskedWithExitCodeZero)
{
    // The probe records the time before it calls this hook, so the size is already 3 during the
    // third render.
    probe.onRender = [](void*, float) {
        if (probe.times.size() >= 3)
            FX_End();
    };
    // A backstop: should FX_End have no effect, the run still ends and the counts below fail
    // instead of the test hanging.
    headless::Script({headless::CloseRequest().At(50)});
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(probe.times.size(), 3u);
    EXPECT_EQ(headless::FramesPresented(), 3u) << "the frame that asked is shown";
    EXPECT_EQ(probe.closes, 1);
    EXPECT_EQ(probe.rendersAfterClose, 0);
    EXPECT_FALSE(platform::HasWindow());
}

TEST(FrameLoop, ExitCodeIsTheQuitMessageCode)
{
    // The quit message is posted without closing the window, so the 7 can come only from the
    // message itself.
    headless::Script({Call([] { PostQuitMessage(7); }).At(2)});
    EXPECT_EQ(platform::StartProgram(), 7);
    EXPECT_EQ(probe.closes, 1);
}

// ------------------------------------------------------------------ window procedure

class WindowProc : public testing::Test {
protected:
    void SetUp() override
    {
        // Static because WIN_Init gets its address as the instance handle, which must stay valid
        // after SetUp returns.
        static platform::Instance instance;
        ASSERT_EQ(WIN_Init(reinterpret_cast<HINSTANCE>(&instance), SW_SHOWNORMAL), 1);
        ASSERT_NE(FX_window, nullptr);
    }
    static bool Queued(UINT message, WPARAM wParam)
    {
        MSG msg;
        return PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE) && msg.message == message && msg.wParam == wParam &&
               msg.lParam == 0;
    }
};

TEST_F(WindowProc, ShowingTheWindowActivatesIt)
{
    // No message loop has run in this test, so the activation reached WIN_Proc while WIN_Init was
    // showing the window.
    EXPECT_EQ(FX_active, 1);
}

TEST_F(WindowProc, ActivationStoresWParam)
{
    WIN_Proc(FX_window, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(FX_active, 0);
    WIN_Proc(FX_window, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(FX_active, 1);
}

TEST_F(WindowProc, EscapePostsACloseRequestInsteadOfDestroying)
{
    // Calling the procedure directly separates what it does at once from what it leaves in the
    // queue: the window must survive until the close message is dispatched.
    WIN_Proc(FX_window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(platform::HasWindow());
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, FX_window);
    EXPECT_EQ(msg.message, (UINT)WM_CLOSE);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);

    // Default close handling destroys the window, which posts the quit message with 0.
    ASSERT_NE(GetMessageA(&msg, NULL, 0, 0), 0);
    DispatchMessageA(&msg);
    EXPECT_FALSE(platform::HasWindow());
    // GetMessage returns 0 for the quit message, whose wParam is the exit code.
    EXPECT_EQ(GetMessageA(&msg, NULL, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 0u);
}

TEST_F(WindowProc, CursorQueriesHideTheCursor)
{
    // Returning TRUE tells Windows that the cursor has been dealt with, so default processing does
    // not put the class's arrow back.
    EXPECT_EQ(WIN_Proc(FX_window, WM_SETCURSOR, (WPARAM)FX_window, HTCLIENT), TRUE);
    EXPECT_FALSE(headless::CursorVisible());
}

// A command as it arrives in wParam, low bits included, and whether WIN_Proc must swallow it.
struct SysCommandCase {
    WPARAM command;
    bool refused;
};

// WindowProc already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SysCommand : public WindowProc, public testing::WithParamInterface<SysCommandCase> {};

TEST_P(SysCommand, ScreenSaverAndPowerDownAreRefusedWhateverTheLowBits)
{
    const SysCommandCase c = GetParam();
    EXPECT_EQ(WIN_Proc(FX_window, WM_SYSCOMMAND, c.command, 0), 0);
    // A refused command must not reach default processing, which records what it receives. Others
    // arrive there with the low four bits masked off, so 0xF122 is recorded as 0xF120.
    if (c.refused)
        EXPECT_TRUE(platform::SystemCommands().empty());
    else
        EXPECT_EQ(platform::SystemCommands(), std::vector<UINT>{(UINT)(c.command & 0xFFF0)});
}

// Windows uses the low four bits of a system command internally. The rows that set them fail if
// WIN_Proc compares wParam without masking it first.
INSTANTIATE_TEST_SUITE_P(Commands, SysCommand,
                         testing::Values(SysCommandCase{SC_SCREENSAVE, true}, SysCommandCase{SC_SCREENSAVE | 0x3, true},
                                         SysCommandCase{SC_MONITORPOWER, true},
                                         SysCommandCase{SC_MONITORPOWER | 0xF, true},
                                         SysCommandCase{0xF020 /* minimise */, false},
                                         SysCommandCase{0xF120 /* restore */ | 0x2, false}));

TEST_F(WindowProc, OtherKeysAndMessagesGetDefaultProcessing)
{
    EXPECT_EQ(WIN_Proc(FX_window, WM_KEYDOWN, 'A', 0), 0);
    EXPECT_EQ(WIN_Proc(FX_window, WM_USER, 0, 0), 0);
    MSG msg;
    // Neither message left anything in the queue, in particular no close request like the one
    // Escape posts.
    EXPECT_FALSE(PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(platform::HasWindow());
}

// ------------------------------------------------------------------ read-out

TEST(ReadOut, HiddenAtStartAndToggledBySpace)
{
    PaintGrey100();
    headless::KeepFrames(true);
    // The presses fall before the second and third frames, giving off, on, off. The clock never
    // moves, so the rate stays at its initial 0.0.
    headless::Script({KeyDown(backend::Key::Space).At(1), KeyDown(backend::Key::Space).At(2), CloseRequest().At(3)});
    EXPECT_EQ(platform::StartProgram(), 0);
    const auto& f = headless::Frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_TRUE(ShowsText(f[0], "", kGrey100));
    EXPECT_TRUE(ShowsText(f[1], "0.0 fps", kGrey100));
    EXPECT_TRUE(ShowsText(f[2], "", kGrey100));
}

TEST(ReadOut, OnlyExactlyOneShowsIt)
{
    PaintGrey100();
    headless::KeepFrames(true);
    headless::Script({
        Call([] { DDRAW_SetFps(2); }).At(0),
        KeyDown(backend::Key::Space).At(1),  // 2 toggles to 0
        KeyDown(backend::Key::Space).At(2),  // and 0 to 1
        CloseRequest().At(3),
    });
    EXPECT_EQ(platform::StartProgram(), 0);
    const auto& f = headless::Frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_TRUE(ShowsText(f[0], "", kGrey100));
    // A switch that treated any nonzero value as on would show text in the first picture, where
    // the value is 2.
    EXPECT_TRUE(ShowsText(f[1], "", kGrey100));
    EXPECT_TRUE(ShowsText(f[2], "0.0 fps", kGrey100));
}

// The two lists run in parallel, one entry for each frame, and must have the same length. An empty
// text means that the read-out is hidden in that frame.
struct MeasureCase {
    const char* name;
    uint32_t start;
    std::vector<uint32_t> frameClocks;  // the clock at each frame
    std::vector<std::string> texts;     // what each frame reads
};

// The rate is frames since the last measurement, the current one included, over the time passed.
// Three frames in 1001 ms give 2.997, shown as 3.0, and at 1500 only 499 ms have passed, so the
// text stays. The wrap row spans 512 + 496 = 1008 ms, so two frames read 2.0. Hidden frames count
// too: 5 in 10 s is 0.5.
const MeasureCase kMeasureCases[] = {
    // Strictly more than 1000 ms: 3 frames over 1001 ms read 3.0.
    {"AtTheSecondBoundary", 0, {0, 1000, 1001, 1500}, {"0.0 fps", "0.0 fps", "3.0 fps", "3.0 fps"}},
    {"AcrossATickWrap", 0xFFFFFE00u, {0xFFFFFE00u, 0x000001F0u}, {"0.0 fps", "2.0 fps"}},
    // After a long hidden time the first shown frame measures over all of it: 5 frames in 10 s.
    {"OverAHiddenPeriod", 0, {0, 100, 200, 300, 10000}, {"", "", "", "", "0.5 fps"}},
    {"ThenAboutEverySecond", 0, {0, 1001, 1501, 2003}, {"0.0 fps", "2.0 fps", "2.0 fps", "2.0 fps"}},
};

class Measure : public testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, ReadsTheRateMeasuredOnlyAfterMoreThanASecond)
{
    const MeasureCase& c = GetParam();
    PaintGrey100();
    headless::KeepFrames(true);
    headless::SetClock(c.start);
    std::vector<headless::Event> script;
    const size_t n = c.frameClocks.size();
    for (size_t i = 0; i < n; i++) {
        // Presses Space just before the first frame that has text; testing i == 0 first keeps
        // texts[i - 1] in range. No press is scripted for going back to hidden, so a row must not
        // have an empty text after a shown one.
        if (!c.texts[i].empty() && (i == 0 || c.texts[i - 1].empty()))
            script.push_back(KeyDown(backend::Key::Space).At(i));
        script.push_back(headless::ClockAt(c.frameClocks[i]).At(i));
    }
    // Closing at n gives exactly one picture for each entry of the row.
    script.push_back(CloseRequest().At(n));
    headless::Script(std::move(script));
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), n);
    for (size_t i = 0; i < n; i++)
        EXPECT_TRUE(ShowsText(headless::Frames()[i], c.texts[i], kGrey100)) << "frame " << i << " " << c.texts[i];
}

INSTANTIATE_TEST_SUITE_P(Clocks, Measure, testing::ValuesIn(kMeasureCases),
                         [](const testing::TestParamInfo<MeasureCase>& info) { return info.param.name; });

TEST(ReadOut, NoTextWhenTheDeviceContextIsRefused)
{
    PaintGrey100();
    headless::KeepFrames(true);
    // Only the first request is refused, so frame 0 goes out without text and frame 1 gets its
    // read-out as usual.
    headless::FailCalls(FaultPoint::GetDC, 1, 1);
    headless::Script({KeyDown(backend::Key::Space).At(0), CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), 2u);
    EXPECT_TRUE(ShowsText(headless::Frames()[0], "", kGrey100));
    EXPECT_TRUE(ShowsText(headless::Frames()[1], "0.0 fps", kGrey100));
}

TEST(Flip, RetriesWhileStillDrawing)
{
    // Flip calls 1 to 3 report that drawing is still going on, call 4 shows the first frame and
    // call 5 the second, which makes 5 calls for 2 frames.
    headless::FailCalls(FaultPoint::Flip, 1, 3, DDERR_WASSTILLDRAWING);
    headless::Script({CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(headless::FramesPresented(), 2u);
    EXPECT_EQ(headless::Calls(FaultPoint::Flip), 5);
}

TEST(Flip, OtherErrorsAreIgnored)
{
    // The second flip fails and is not retried. At counts presented frames, so a third render and
    // flip are needed before the close at 2 arrives.
    headless::FailCalls(FaultPoint::Flip, 2, 1, DDERR_GENERIC);
    headless::Script({CloseRequest().At(2)});
    EXPECT_EQ(platform::StartProgram(), 0);
    EXPECT_EQ(headless::Calls(FaultPoint::Flip), 3);
    EXPECT_EQ(probe.times.size(), 3u);
}

// ------------------------------------------------------------------ transfer

TEST(Transfer, ExpandsThroughTheLoadedPalette)
{
    // Static so that the hook can reach it without a capture.
    static uint32_t table[256];
    // Each channel follows a different formula, so swapped or shifted channels show up. Entry 1,
    // for example, is 0x01FE075B.
    for (uint32_t i = 0; i < 256; i++)
        table[i] = (i << 24) | ((255 - i) << 16) | ((i * 7) & 0xFF) << 8 | (i ^ 0x5A);
    probe.onInit = [](void*) { PAL_Init(table); };
    probe.onRender = [](void* fb, float) {
        uint8_t* p = (uint8_t*)fb;
        // Stepping by the odd number 31 visits all 256 indices within a row of 320 pixels. The i /
        // 320 term helps to shift each row: row 1 starts at index 193, so a misplaced row is
        // noticed.
        for (int i = 0; i < 320 * 240; i++)
            p[i] = (uint8_t)(i * 31 + i / 320);
    };
    headless::KeepFrames(true);
    headless::Script({CloseRequest().At(1)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), 1u);
    const auto& f = headless::Frames()[0];
    // Compares all 32 bits, without Rgb, because the palette's top byte must come through the copy
    // as well.
    for (int i = 0; i < 320 * 240; i++)
        ASSERT_EQ(f.pixels[(size_t)i], table[(uint8_t)(i * 31 + i / 320)]) << "pixel " << i;
}

// ------------------------------------------------------------------ lost surfaces

struct LossCase {
    const char* name;
    void (*arrange)();
    size_t framesNotShown;  // a failed flip loses its frame
};

// With two locks and one flip a frame, lock calls 5 and 6 and flip call 3 all belong to the third
// frame. Each row therefore loses the surfaces after two good frames, at a different point of the
// frame.
const LossCase kLossCases[] = {
    {"OnCommand", [] { headless::Script({headless::LoseAllSurfaces().At(2)}); }, 0},
    {"AtThePitchLock", [] { headless::FailCalls(FaultPoint::Lock, 5, 1, DDERR_SURFACELOST); }, 0},
    {"AtTheCopyLock", [] { headless::FailCalls(FaultPoint::Lock, 6, 1, DDERR_SURFACELOST); }, 0},
    {"AtTheFlip", [] { headless::FailCalls(FaultPoint::Flip, 3, 1, DDERR_SURFACELOST); }, 1},
};

class LostSurfaces : public testing::TestWithParam<LossCase> {};

TEST_P(LostSurfaces, AreRestoredAndFramesResume)
{
    GetParam().arrange();
    PaintGrey100();
    headless::KeepFrames(true);
    headless::Script({CloseRequest().At(6)});
    EXPECT_EQ(platform::StartProgram(), 0);
    ASSERT_EQ(headless::Frames().size(), 6u);
    // A frame whose flip failed was rendered but never presented, so that row needs 7 renders for
    // its 6 pictures.
    EXPECT_EQ(probe.times.size(), 6u + GetParam().framesNotShown);
    EXPECT_TRUE(ShowsText(headless::Frames().back(), "", kGrey100));
    // Checks the whole last picture, since a restored surface is of use only if later frames are
    // copied into it again.
    for (uint32_t p : headless::Frames().back().pixels)
        ASSERT_EQ(Rgb(p), kGrey100);
}

INSTANTIATE_TEST_SUITE_P(Losses, LostSurfaces, testing::ValuesIn(kLossCases),
                         [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// ------------------------------------------------------------------ palette

TEST(Palette, GreyRampAndSingleEntries)
{
    // NULL selects the grey ramp, in which entry i has i in all three colour channels and 0xFF in
    // the top byte.
    PAL_Init(NULL);
    EXPECT_EQ(PAL_entries[0], 0xFF000000u);
    EXPECT_EQ(PAL_entries[128], 0xFF808080u);
    EXPECT_EQ(PAL_entries[255], 0xFFFFFFFFu);
    // The arguments are the index, then red, green and blue. Red lands in bits 16 to 23 and the
    // top byte is set to 0xFF.
    PAL_SetEntry(7, 255, 0, 0);
    EXPECT_EQ(PAL_entries[7], 0xFFFF0000u);
    // The entries not listed are zero, and the comparison covers all 256, so loading a table must
    // also replace the ramp and the red entry 7. Top bytes are kept as given, not forced to 0xFF.
    static const uint32_t table[256] = {0x00000001u, 0x12345678u};
    PAL_Init(table);
    EXPECT_EQ(memcmp(PAL_entries, table, sizeof table), 0);
}

}  // namespace
