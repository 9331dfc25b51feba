// The SDL2 back-end's input, without a display: SDL's dummy video driver, with
// events pushed as SDL would deliver them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <SDL.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <mmsystem.h>

#include "backend.h"
#include "views.h"

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
};
std::vector<Received> received;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back({message, wParam});
    if (message == WM_SETCURSOR) {
        SetCursor(NULL);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// SDL's renderer behind the window, once the mode is set.
SDL_Renderer* Renderer()
{
    for (Uint32 id = 1; id < 16; id++)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            return SDL_GetRenderer(w);
    return nullptr;
}

class SdlBackend : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ShowTheWindow();
    }
    void ShowTheWindow()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Record;
        wc.lpszClassName = "sdltest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        window = CreateWindowExA(0, "sdltest", "sdltest", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), NULL, NULL, NULL, NULL);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
    }
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static SDL_Event Key(SDL_Keycode key, bool repeat = false)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.repeat = repeat;
        return e;
    }
    static SDL_Event Window(Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        return e;
    }
    // Everything queued, retrieved and dispatched as the host's loop does.
    static void Drain()
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, NULL, 0, 0))
                break;
            DispatchMessageA(&msg);
        }
    }
    HWND window = nullptr;
};

TEST_F(SdlBackend, ShowingActivatesAndAsksForTheCursor)
{
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].message, (UINT)WM_ACTIVATEAPP);
    EXPECT_EQ(received[0].wParam, 1u);
    EXPECT_EQ(received[1].message, (UINT)WM_SETCURSOR);
}

TEST_F(SdlBackend, KeysBecomeVirtualKeyCodes)
{
    received.clear();
    const std::pair<SDL_Keycode, WPARAM> keys[] = {
        {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_SPACE, VK_SPACE}, {SDLK_a, 'A'},      {SDLK_z, 'Z'},
        {SDLK_0, '0'},            {SDLK_9, '9'},          {SDLK_LEFT, VK_LEFT}, {SDLK_RIGHT, VK_RIGHT},
        {SDLK_UP, VK_UP},         {SDLK_DOWN, VK_DOWN},   {SDLK_RETURN, VK_RETURN},
    };
    for (auto& k : keys)
        Push(Key(k.first));
    Push(Key(SDLK_SPACE, true));  // a held key repeats
    Push(Key(SDLK_F13));          // no code of ours: nothing
    Drain();
    std::vector<WPARAM> codes;
    for (const Received& r : received)
        if (r.message == WM_KEYDOWN)
            codes.push_back(r.wParam);
    std::vector<WPARAM> want;
    for (auto& k : keys)
        want.push_back(k.second);
    want.push_back(VK_SPACE);
    EXPECT_EQ(codes, want);
}

// A tool's keys: the editing keys and the modifiers held, as the tool's listener takes them
// (the program then sees nothing of them).
std::vector<std::pair<backend::Key, uint8_t>> heard;
bool Hear(backend::Key key, uint8_t mods)
{
    heard.push_back({key, mods});
    return true;
}

TEST_F(SdlBackend, AToolHearsTheEditingKeysAndTheModifiers)
{
    using K = backend::Key;
    received.clear();
    heard.clear();
    platform::ListenToKeys(Hear);
    const struct {
        SDL_Keycode sym;
        Uint16 mod;
        K key;
        uint8_t mods;
    } keys[] = {
        {SDLK_PAGEUP, 0, K::PageUp, 0},           {SDLK_PAGEDOWN, 0, K::PageDown, 0},
        // Shift-= is how a US keyboard types +: the same small step as = and +.
        {SDLK_DELETE, 0, K::Delete, 0},           {SDLK_EQUALS, KMOD_LSHIFT, K::Plus, 0},
        {SDLK_PLUS, KMOD_LSHIFT, K::Plus, backend::kShift}, {SDLK_LEFT, KMOD_LALT, K::Left, backend::kAlt},
        {SDLK_KP_PLUS, 0, K::Plus, 0},            {SDLK_MINUS, 0, K::Minus, 0},
        {SDLK_KP_PERIOD, 0, K::Period, 0},        {SDLK_KP_7, 0, K::Digit7, 0},
        {SDLK_s, KMOD_RCTRL, K::S, backend::kCtrl}, {SDLK_UP, KMOD_LSHIFT | KMOD_CAPS, K::Up, backend::kShift},
    };
    std::vector<std::pair<K, uint8_t>> want;
    for (const auto& k : keys) {
        SDL_Event e = Key(k.sym);
        e.key.keysym.mod = k.mod;
        Push(e);
        want.push_back({k.key, k.mods});
    }
    Drain();
    platform::ListenToKeys(nullptr);
    EXPECT_EQ(heard, want);
    for (const Received& r : received)
        EXPECT_NE(r.message, (UINT)WM_KEYDOWN) << "taken by the tool";
}

// The pointer reaches a tool's listener as keys do: its moves (with the left button's state),
// the left button, the wheel (a flipped wheel turned back); other buttons are not ours.
std::vector<backend::Event> pointed;
void Point(const backend::Event& e)
{
    pointed.push_back(e);
}

TEST_F(SdlBackend, AToolHearsThePointer)
{
    pointed.clear();
    platform::ListenToPointer(Point);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 40;
    move.motion.y = 30;
    move.motion.state = SDL_BUTTON_LMASK;
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 41;
    press.button.y = 31;
    SDL_Event right = press;
    right.button.button = SDL_BUTTON_RIGHT;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    for (const SDL_Event& e : {move, press, right, wheel})
        Push(e);
    Drain();
    platform::ListenToPointer(nullptr);
    using Kind = backend::Event::Kind;
    ASSERT_EQ(pointed.size(), 3u);
    EXPECT_EQ(pointed[0].kind, Kind::Pointer);
    EXPECT_TRUE(pointed[0].down);
    EXPECT_EQ(pointed[1].kind, Kind::Button);
    EXPECT_TRUE(pointed[1].down);
    EXPECT_EQ(pointed[2].kind, Kind::Wheel);
    EXPECT_EQ(pointed[2].wheel, -2);
    // The window is the renderer's size here: a point is the same in both.
    EXPECT_EQ(pointed[0].x, 40);
    EXPECT_EQ(pointed[0].y, 30);
    EXPECT_EQ(pointed[1].x, 41);
}

TEST_F(SdlBackend, FocusBecomesActivationAndCloseBecomesWmClose)
{
    received.clear();
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    Drain();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Received& r : received)
        got.push_back({r.message, r.wParam});
    const std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_ACTIVATEAPP, 0}, {WM_ACTIVATEAPP, 1}, {WM_CLOSE, 0}, {WM_DESTROY, 0}};
    EXPECT_EQ(got, want);
}

// The dummy driver draws nowhere: a program on it must not run unseen.
TEST_F(SdlBackend, ADriverThatShowsNothingRefusesTheDevice)
{
    LPDIRECTDRAW7 device = nullptr;
    EXPECT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&device, IID_IDirectDraw7, NULL), DDERR_NODIRECTDRAWHW);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
}

// Like Windows' clocks: milliseconds since the system started, wrapping modulo 2^32.
TEST_F(SdlBackend, ClocksCountFromTheSystemsStart)
{
    double uptime = 0;
    FILE* f = fopen("/proc/uptime", "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fscanf(f, "%lf", &uptime), 1);
    fclose(f);
    const uint32_t expected = (uint32_t)(uint64_t)(uptime * 1000);
    EXPECT_LT((uint32_t)(timeGetTime() - expected), 2000u);
    EXPECT_LT((uint32_t)(GetTickCount() - expected), 2000u);
}

// Sound on SDL's disk driver, which writes what it plays to a file at the pace of a device.
// A block is marked done, and the program's event signalled, from the device's side, with no
// call of the program's; when the device runs dry the position stops where the sound
// stopped (within the device's buffer), and goes on from there with the next block.
class SdlSound : public SdlBackend {
protected:
    void SetUp() override
    {
        snprintf(played, sizeof played, "/tmp/fxsdlsound-%d.raw", (int)getpid());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played, 1);
        SdlBackend::SetUp();
    }
    void TearDown() override { remove(played); }
    // Frames in the file that are not silence (the blocks' are never 0; the device may send a
    // buffer of silence before them and sends silence once it has run dry).
    size_t Heard() const
    {
        size_t frames = 0;
        int16_t frame[2];
        FILE* f = fopen(played, "rb");
        while (f && fread(frame, 2, 2, f) == 2)
            frames += frame[0] || frame[1];
        if (f)
            fclose(f);
        return frames;
    }
    static DWORD Position(HWAVEOUT device)
    {
        MMTIME time{};
        time.wType = TIME_SAMPLES;
        return waveOutGetPosition(device, &time, sizeof time) == MMSYSERR_NOERROR ? time.u.sample : 0;
    }
    char played[64];
};

TEST_F(SdlSound, BlocksFinishFromTheDevicesSideAndTheTimeStopsWhileTheSoundStops)
{
    const int32_t kFrames = 11025, kBuffer = 1024;  // a quarter second; the device's buffer
    static int16_t first[kFrames * 2], second[kFrames * 2];
    std::fill(first, first + kFrames * 2, (int16_t)1000);
    std::fill(second, second + kFrames * 2, (int16_t)-1000);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    HANDLE wake = CreateEventA(NULL, FALSE, FALSE, NULL);
    HWAVEOUT device = NULL;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, (DWORD_PTR)wake, 0, CALLBACK_EVENT), (MMRESULT)MMSYSERR_NOERROR);
    WAVEHDR blocks[2]{};
    blocks[0].lpData = (LPSTR)first;
    blocks[1].lpData = (LPSTR)second;
    for (WAVEHDR& block : blocks) {
        block.dwBufferLength = kFrames * 4;
        ASSERT_EQ(waveOutPrepareHeader(device, &block, sizeof block), (MMRESULT)MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutWrite(device, &blocks[0], sizeof blocks[0]), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(WaitForSingleObject(wake, 20000), WAIT_OBJECT_0) << "the device's side signals a block played";
    EXPECT_TRUE(blocks[0].dwFlags & WHDR_DONE);

    // Dry: the position stays where the sound stopped while the device plays silence.
    for (int i = 0; i < 2000 && Heard() < (size_t)kFrames; i++)
        SDL_Delay(10);
    ASSERT_EQ(Heard(), (size_t)kFrames);
    for (int i = 0; i < 2000 && Position(device) < (DWORD)kFrames; i++)
        SDL_Delay(10);
    const DWORD dry = Position(device);
    EXPECT_EQ(dry, (DWORD)kFrames) << "the position reaches what was heard";
    SDL_Delay(100);
    EXPECT_EQ(Position(device), dry) << "and stays there while the device plays silence";

    ASSERT_EQ(waveOutWrite(device, &blocks[1], sizeof blocks[1]), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(WaitForSingleObject(wake, 20000), WAIT_OBJECT_0);
    const DWORD after = Position(device);
    EXPECT_LE((int32_t)(after - dry) - kFrames, kBuffer) << "and goes on from there with the next block";
    EXPECT_GE((int32_t)(after - dry) - kFrames, -kBuffer);
    CloseHandle(wake);
}

// The picture as SDL shows it on the dummy driver's 1024 x 768 screen: scale 3 (the
// largest that fits), centred with black around it, each picture pixel a 3 x 3 block.
TEST_F(SdlBackend, PresentShowsTheWholeScalePictureCentred)
{
    ASSERT_TRUE(backend::driver.setMode(320, 240));
    std::vector<uint32_t> picture(320 * 240);
    for (size_t i = 0; i < picture.size(); i++)
        picture[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
    backend::driver.present({(uint8_t*)picture.data(), 320 * 4, 320, 240});

    SDL_Renderer* renderer = Renderer();
    ASSERT_NE(renderer, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &w, &h), 0);
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 768);
    std::vector<uint32_t> shown((size_t)w * (size_t)h);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), w * 4), 0);
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int px = (x - 32) / 3, py = (y - 24) / 3;
            const bool inside = x >= 32 && y >= 24 && px < 320 && py < 240;
            const uint32_t want = inside ? picture[(size_t)(py * 320 + px)] : 0;
            wrong += (shown[(size_t)(y * w + x)] & 0xFFFFFF) != want;
        }
    EXPECT_EQ(wrong, 0);
}

// On a real screen (an X server; CTest runs these under Xvfb): what only a driver that
// draws somewhere shows. The dummy driver's renderer claims vsync whatever it is asked.
class SdlOnScreen : public SdlBackend {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        ShowTheWindow();
    }
};

TEST_F(SdlOnScreen, PresentsWaitForVsync)
{
    ASSERT_TRUE(backend::driver.setMode(320, 240));
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(Renderer(), &info), 0);
    EXPECT_TRUE(info.flags & SDL_RENDERER_PRESENTVSYNC) << info.name;
}

// Waiting blocks until input comes: the thread sleeps instead of looking every few ms.
TEST_F(SdlOnScreen, WaitingSleepsUntilInputComes)
{
    Drain();
    std::thread later([] {
        SDL_Delay(300);
        SDL_Event e = Key(SDLK_SPACE);
        SDL_PushEvent(&e);
    });
    rusage before, after;
    getrusage(RUSAGE_THREAD, &before);
    const Uint32 start = SDL_GetTicks();
    backend::driver.wait();
    const Uint32 waited = SDL_GetTicks() - start;
    getrusage(RUSAGE_THREAD, &after);
    later.join();
    EXPECT_GE(waited, 250u);
    EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 10) << "wake-ups while waiting " << waited << " ms";
}

}  // namespace
