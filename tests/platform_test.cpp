// Our Win32 and DirectDraw stand-ins, where they must behave as the real ones do.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <mmsystem.h>

#include "harness.h"

namespace {

LRESULT CALLBACK Record(HWND, UINT, WPARAM, LPARAM);
// Nothing here empties this list, so a test that compares all of it needs to start with no
// messages recorded.
std::vector<UINT> received;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(message);
    // The 3 travels as WM_QUIT's wParam, where a test can tell this quit from one with the usual
    // code 0.
    if (message == WM_DESTROY)
        PostQuitMessage(3);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The first registration must succeed, so the class "test" may not exist yet: a second call
// against the same platform state would fail its first check.
HWND MakeWindow()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = Record;
    wc.lpszClassName = "test";
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0) << "a class name is registered once";
    HWND window = CreateWindowExA(0, "test", "test", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    EXPECT_NE(window, nullptr);
    return window;
}

TEST(Messages, QuitComesOutAfterPostedMessagesAndKeysTranslateToCharacters)
{
    HWND window = MakeWindow();
    // Quit is asked for before the key is posted, yet must come out last: it waits until the queue
    // is empty instead of taking a place in it.
    PostQuitMessage(3);
    PostMessageA(window, WM_KEYDOWN, VK_SPACE, 0);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
    // Queues the WM_CHAR made from the key. It too must overtake the waiting quit; without this
    // call the next GetMessageA would already return FALSE.
    TranslateMessage(&msg);
    ASSERT_EQ(GetMessageA(&msg, NULL, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_CHAR);
    EXPECT_EQ(msg.wParam, (WPARAM)' ');
    EXPECT_EQ(GetMessageA(&msg, NULL, 0, 0), FALSE);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

// The repeats of a held key that queued up (a slow frame) come as one message with their
// count, as Windows sends them: what the key does stops when it is let go. Another key, or
// other modifiers, between them keep them apart.
TEST(Messages, QueuedRepeatsOfAHeldKeyComeAsOneMessage)
{
    HWND window = MakeWindow();
    ShowWindow(window, SW_SHOWNORMAL);
    using backend::Key;
    headless::Script({headless::KeyDown(Key::Space), headless::KeyRepeat(Key::Space), headless::KeyRepeat(Key::Space),
                      headless::KeyRepeat(Key::Space), headless::KeyDown(Key::A), headless::KeyRepeat(Key::A),
                      headless::KeyRepeat(Key::A).With(backend::kShift), headless::KeyRepeat(Key::Space)});
    std::vector<std::pair<WPARAM, LPARAM>> keys;
    MSG msg;
    // The messages are not translated or dispatched, so the loop ends once the queue is empty and
    // no WM_CHAR joins it.
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        if (msg.message == WM_KEYDOWN)
            keys.push_back({msg.wParam, msg.lParam});
    // The low 16 bits of lParam count the repeats and bit 30 says the key was already down. Three
    // repeats of Space thus give 0x40000003, a first press gives 1. The two repeats of A stay
    // apart because Shift changed between them, and the last Space because A's messages came in
    // between.
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {VK_SPACE, 1}, {VK_SPACE, 0x40000003}, {'A', 1}, {'A', 0x40000001}, {'A', 0x40000001}, {VK_SPACE, 0x40000001}};
    EXPECT_EQ(keys, expected);
}

TEST(Messages, CloseDestroysThroughDefaultProcessingAndDropsTheWindowsMessages)
{
    HWND window = MakeWindow();
    PostMessageA(window, WM_USER, 0, 0);
    // Default processing of WM_CLOSE destroys the window, which calls Record with WM_DESTROY at
    // once. The WM_USER posted before goes with the window, so the GetMessageA below finds only
    // the quit.
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    // WM_CLOSE is missing because it was handed straight to DefWindowProcA. The exact match also
    // means that creating the window sent Record nothing.
    EXPECT_EQ(received, std::vector<UINT>{WM_DESTROY});
    EXPECT_EQ(PostMessageA(window, WM_USER, 0, 0), FALSE);
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, NULL, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(Clock, BothClocksReadTheVirtualTimeAndWrap)
{
    // The largest 32-bit value: two milliseconds more pass through 0 to 1.
    headless::SetClock(0xFFFFFFFFu);
    headless::AdvanceClock(2);
    EXPECT_EQ(timeGetTime(), 1u);
    EXPECT_EQ(GetTickCount(), 1u);
}

class Surfaces : public testing::Test {
protected:
    void SetUp() override
    {
        platform::Display display;
        ASSERT_TRUE(platform::OpenDisplay(64, 32, Record, &display));
        primary = display.primary;
        back = display.back;
    }
    // Lock checks dwSize on the way in, so each description needs it set before the call.
    DDSURFACEDESC2 Desc()
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        return desc;
    }
    LPDIRECTDRAWSURFACE7 primary = nullptr, back = nullptr;
};

TEST_F(Surfaces, ALockedSurfaceIsBusyForLocksDeviceContextsAndFlips)
{
    DDSURFACEDESC2 desc = Desc();
    ASSERT_EQ(back->Lock(NULL, &desc, 0, NULL), DD_OK);
    // 64 pixels of 4 bytes: 256 bytes a row, with no padding.
    EXPECT_EQ(desc.lPitch, 64 * 4);
    EXPECT_NE(desc.lpSurface, nullptr);
    DDSURFACEDESC2 again = Desc();
    EXPECT_EQ(back->Lock(NULL, &again, 0, NULL), DDERR_SURFACEBUSY);
    HDC dc;
    EXPECT_EQ(back->GetDC(&dc), DDERR_SURFACEBUSY);
    // The flip is asked of the primary, but the lock on its back surface is enough to refuse it.
    EXPECT_EQ(primary->Flip(NULL, 0), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->Unlock(NULL), DD_OK);
    // The refused second Lock added nothing to undo, so one Unlock had already freed the surface.
    EXPECT_EQ(back->Unlock(NULL), DDERR_NOTLOCKED);
    EXPECT_EQ(primary->Flip(NULL, 0), DD_OK);
}

TEST_F(Surfaces, ADescriptionOfTheWrongSizeIsRefused)
{
    DDSURFACEDESC2 desc = Desc();
    desc.dwSize = 124 + 12;
    EXPECT_EQ(back->Lock(NULL, &desc, 0, NULL), DDERR_INVALIDPARAMS);
}

TEST_F(Surfaces, FlipShowsTheBackSurface)
{
    DDSURFACEDESC2 desc = Desc();
    ASSERT_EQ(back->Lock(NULL, &desc, 0, NULL), DD_OK);
    // Four equal bytes fill the first pixel, so the check does not depend on the order of its
    // colour bytes.
    memset(desc.lpSurface, 0x5C, 4);
    back->Unlock(NULL);
    ASSERT_EQ(primary->Flip(NULL, 0), DD_OK);
    EXPECT_EQ(headless::Front().pixels[0], 0x5C);
    EXPECT_EQ(headless::FramesPresented(), 1u);
}

// Lost as a back-end reports it: an event the core takes with the next look for messages.
TEST_F(Surfaces, LostSurfacesFailUntilThePrimaryIsRestored)
{
    headless::Script({headless::LoseAllSurfaces()});
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    DDSURFACEDESC2 desc = Desc();
    HDC dc;
    EXPECT_EQ(back->Lock(NULL, &desc, 0, NULL), DDERR_SURFACELOST);
    EXPECT_EQ(back->GetDC(&dc), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Flip(NULL, 0), DDERR_SURFACELOST);
    // Restoring the primary is enough: the back surface gets no Restore of its own before the flip
    // works again.
    EXPECT_EQ(primary->Restore(), DD_OK);
    EXPECT_EQ(primary->Flip(NULL, 0), DD_OK);
}

TEST_F(Surfaces, TextIsClippedToTheSurface)
{
    HDC dc;
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x11, 0x22, 0x33));
    // The glyph starts 3 columns left of and 4 rows above the surface, so its column 4, row 4
    // lands on (1, 0), the pixel read below.
    EXPECT_TRUE(TextOutA(dc, -3, -4, "8", 1));
    EXPECT_TRUE(TextOutA(dc, 60, 28, "88888", 5));
    // Within 50 of the limits of a 32-bit int, where adding to a coordinate can overflow; text
    // wholly outside still counts as drawn.
    EXPECT_TRUE(TextOutA(dc, 2147483600, -2147483600, "8", 1));
    ASSERT_EQ(back->ReleaseDC(dc), DD_OK);
    core::SurfaceView v = platform::BackSurface();
    uint32_t p;  // the '8' glyph's ink at row 4, column 4 lands on (1, 0)
    // Byte 4 is column 1 of row 0, at 4 bytes a pixel.
    memcpy(&p, v.pixels + 4, 4);
    EXPECT_EQ(p, 0x112233u) << "COLORREF is converted to the surface's red-green-blue order";
}

TEST(Modes, OnlyOfferedModesCanBeSet)
{
    HWND window = MakeWindow();
    LPDIRECTDRAW7 device;
    headless::SetDesktop(800, 600);
    ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&device, IID_IDirectDraw7, NULL), DD_OK);
    // The size and depth are accepted further down; only the missing exclusive level refuses them
    // here.
    EXPECT_EQ(device->SetDisplayMode(320, 240, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(device->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX), DD_OK);
    EXPECT_EQ(device->SetDisplayMode(320, 240, 8, 0, 0), DDERR_UNSUPPORTEDMODE);
    EXPECT_EQ(device->SetDisplayMode(1024, 768, 32, 0, 0), DDERR_UNSUPPORTEDMODE);
    // One pixel too wide, then one too high: each limit is tried by itself.
    EXPECT_EQ(device->SetDisplayMode(801, 600, 32, 0, 0), DDERR_UNSUPPORTEDMODE);
    EXPECT_EQ(device->SetDisplayMode(800, 601, 32, 0, 0), DDERR_UNSUPPORTEDMODE);
    // The refused modes must have left the screen's size as the desktop's.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(device->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);  // the whole desktop
    EXPECT_EQ(device->SetDisplayMode(320, 240, 32, 0, 0), DD_OK);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
}

// The rule every back-end that scales shows the picture by, on the screens people have.
TEST(Presentation, TheLargestWholeScaleThatFitsCentred)
{
    const struct {
        int32_t screenWidth, screenHeight;
        core::Placement at;
    } cases[] = {
        {1280, 960, {0, 0, 1280, 960}},     {1920, 1080, {320, 60, 1280, 960}}, {1280, 1024, {0, 32, 1280, 960}},
        {800, 600, {80, 60, 640, 480}},     {1024, 768, {32, 24, 960, 720}},    {2560, 1440, {320, 0, 1920, 1440}},
        {639, 479, {159, 119, 320, 240}},   {320, 240, {0, 0, 320, 240}},
        {300, 200, {-10, -20, 320, 240}},  // smaller than the picture: scale 1, centred, cropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + " x " + std::to_string(c.screenHeight));
        // For 1920 x 1080 the width allows scale 6 and the height 4, so 4 is taken: 1280 x 960,
        // with (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60 left over at the sides. An odd
        // remainder rounds down: 639 - 320 = 319 gives 159.
        const core::Placement at = core::Fit(c.screenWidth, c.screenHeight, 320, 240);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
        EXPECT_EQ(at.width, c.at.width);
        EXPECT_EQ(at.height, c.at.height);
    }
}

// What a program's sound feeder uses: an auto-reset event lets one wait through per signal,
// a manual one stays signalled, a registered wait calls back at each signal, and a critical
// section may be entered again by its holder.
void CALLBACK Count(PVOID param, BOOLEAN timedOut)
{
    EXPECT_FALSE(timedOut);
    // The counter is atomic because the callback runs while the test's own thread polls it.
    ++*static_cast<std::atomic<int>*>(param);
}

TEST(Threads, EventsWaitsAndCriticalSectionsAsAFeederUsesThem)
{
    // The second argument chooses manual reset, the third the starting state: one event resets
    // itself and starts unsignalled, the other is manual and starts signalled.
    HANDLE once = CreateEventA(NULL, FALSE, FALSE, NULL), stays = CreateEventA(NULL, TRUE, TRUE, NULL);
    EXPECT_EQ(WaitForSingleObject(once, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(once));
    EXPECT_EQ(WaitForSingleObject(once, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(once, 10), WAIT_TIMEOUT) << "reset by the wait it let through";
    EXPECT_EQ(WaitForSingleObject(stays, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(stays, 0), WAIT_OBJECT_0) << "a manual-reset event stays signalled";
    EXPECT_EQ(WaitForSingleObject(NULL, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(NULL));

    // Static, since the wait is still registered with its address when the test returns.
    static std::atomic<int> counted{0};
    HANDLE wake = CreateEventA(NULL, FALSE, FALSE, NULL), wait = NULL;
    EXPECT_FALSE(RegisterWaitForSingleObject(&wait, wake, Count, &counted, 100, WT_EXECUTEDEFAULT)) << "waits without end only";
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, wake, Count, &counted, INFINITE, WT_EXECUTEDEFAULT));
    for (int signal = 1; signal <= 3; signal++) {
        SetEvent(wake);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Each callback is awaited before the next signal: an auto-reset event set twice before
        // its waiter wakes lets only one wait through, and the count would fall short.
        while (counted < signal && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(counted, signal) << "called back at each signal";
    }
    EXPECT_TRUE(CloseHandle(wake)) << "the wait keeps what it waits on";

    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The same thread enters twice, which would hang here if the section did not know its holder;
    // each entry needs its own leave.
    EnterCriticalSection(&section);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
    for (HANDLE handle : {once, stays})
        EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(CloseHandle(NULL));
}

// Waking a feeder needs an event to signal; the virtual device signals it as a real one does,
// from its own side, once it has played a block (its clock moved past it).
TEST(Wave, AnEventCallbackNeedsAnEventWhichTheDeviceSignalsAsItPlays)
{
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    HWAVEOUT device = NULL;
    // The format is good; the refusal comes from the 0 where the event's handle belongs.
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_EVENT), (MMRESULT)MMSYSERR_INVALPARAM);
    HANDLE wake = CreateEventA(NULL, FALSE, FALSE, NULL);
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, (DWORD_PTR)wake, 0, CALLBACK_EVENT), (MMRESULT)MMSYSERR_NOERROR);
    // 1024 stereo frames, about 23.2 ms at 44100 Hz. The device plays from this memory after
    // waveOutWrite returns, so it must stay in place.
    static int16_t samples[1024 * 2];
    WAVEHDR block{};
    block.lpData = (LPSTR)samples;
    block.dwBufferLength = sizeof samples;
    ASSERT_EQ(waveOutPrepareHeader(device, &block, sizeof block), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &block, sizeof block), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(WaitForSingleObject(wake, 50), WAIT_TIMEOUT) << "nothing played yet";
    // Well past the block's 23.2 ms. The waits run on real time and only this call moves the
    // device's clock, which is why the 50 ms wait above saw nothing played.
    headless::AdvanceClock(100);
    EXPECT_EQ(WaitForSingleObject(wake, 30000), WAIT_OBJECT_0) << "the device's side, told of the block played";
    // The flag has to be set by the time the event wakes the feeder, which looks for finished
    // blocks to fill again.
    EXPECT_TRUE(block.dwFlags & WHDR_DONE);
    CloseHandle(wake);
}

}  // namespace
