// Win32 windowing for systems without it: window classes, windows, the message
// queue with sent and posted messages, dispatch, the cursor, message boxes and
// the two millisecond clocks. One thread; window procedures run inside the calls
// that send (ShowWindow, SetFocus, DefWindowProcA on WM_CLOSE) and inside dispatch.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <mmsystem.h>

#include "core.h"
#include "views.h"

struct HWND__ {
    WNDPROC proc;
    bool alive;
    std::string title;
};

// Stand-ins for the system's stock icon and cursor.
struct HICON__ {};
struct HCURSOR__ {};

namespace {

struct WindowClass {
    std::string name;
    WNDCLASSA record;
};

std::vector<WindowClass> classes;
std::vector<std::unique_ptr<HWND__>> windows;
std::deque<MSG> queue;
bool quitPosted;
int quitCode;
HWND focus;
HCURSOR cursor;

HICON__ applicationIcon;
HCURSOR__ arrowCursor;

bool IsLive(HWND window)
{
    for (auto& w : windows)
        if (w.get() == window)
            return w->alive;
    return false;
}

HWND InputWindow()
{
    if (IsLive(focus))
        return focus;
    for (auto& w : windows)
        if (w->alive)
            return w.get();
    return nullptr;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(window))
        return 0;
    return window->proc(window, message, wParam, lParam);
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = core::Backend().milliseconds();
    return msg;
}

// The quit message comes out only once nothing else is queued, as on Windows.
bool NextMessage(MSG* out, bool remove)
{
    if (!queue.empty()) {
        *out = queue.front();
        if (remove)
            queue.pop_front();
        return true;
    }
    if (quitPosted) {
        *out = MakeMessage(nullptr, WM_QUIT, (WPARAM)quitCode, 0);
        if (remove)
            quitPosted = false;
        return true;
    }
    return false;
}

void Destroy(HWND window)
{
    Send(window, WM_DESTROY, 0, 0);
    window->alive = false;
    if (focus == window)
        focus = nullptr;
    queue.erase(std::remove_if(queue.begin(), queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
                queue.end());
}

// The platform's keys as Windows names them: letters and digits by their capitals.
WPARAM VirtualKey(backend::Key key)
{
    using backend::Key;
    if (key >= Key::A && key <= Key::Z)
        return (WPARAM)('A' + ((int)key - (int)Key::A));
    if (key >= Key::Digit0 && key <= Key::Digit9)
        return (WPARAM)('0' + ((int)key - (int)Key::Digit0));
    switch (key) {
    case Key::Escape: return VK_ESCAPE;
    case Key::Space: return VK_SPACE;
    case Key::Enter: return VK_RETURN;
    case Key::Backspace: return VK_BACK;
    case Key::Tab: return VK_TAB;
    case Key::Left: return VK_LEFT;
    case Key::Right: return VK_RIGHT;
    case Key::Up: return VK_UP;
    case Key::Down: return VK_DOWN;
    case Key::F1: return VK_F1;
    default: return 0;
    }
}

// The character TranslateMessage makes of a virtual key.
char KeyCharacter(WPARAM key)
{
    if (key >= 'A' && key <= 'Z')
        return (char)(key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return (char)key;
    switch (key) {
    case VK_SPACE: return ' ';
    case VK_ESCAPE: return 0x1B;
    case VK_RETURN: return '\r';
    case VK_BACK: return 0x08;
    case VK_TAB: return '\t';
    }
    return 0;
}

}  // namespace

// Input arrives as Windows delivers it: keys and close requests through the queue,
// activation and cursor queries sent straight to the window procedure.
static void PostToWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HWND window = InputWindow())
        queue.push_back(MakeMessage(window, message, wParam, lParam));
}

static LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Send(InputWindow(), message, wParam, lParam);
}

// Bit 30 of a key's lParam says the key was already down: a repeat; bits 0 to 15 count the
// repeats the message stands for.
static void KeyDown(backend::Key key, uint16_t repeats, uint8_t mods)
{
    if (core::ToolTakesKey(key, mods))
        return;
    if (const WPARAM virtualKey = VirtualKey(key))
        PostToWindow(WM_KEYDOWN, virtualKey, repeats ? 0x40000000 | repeats : 1);
}

static void Activate(bool active)
{
    if (!active && core::KeepsActive())
        return;
    SendToWindow(WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// What Windows sends when the pointer is over the window's client area.
static void PointerOver()
{
    SendToWindow(WM_SETCURSOR, (WPARAM)InputWindow(), (LPARAM)(HTCLIENT | (WM_MOUSEMOVE << 16)));
}

// What the back-end saw since the last look, as Windows would deliver it. The repeats of a
// held key that queued up meanwhile (a slow frame) come as one message, as Windows sends
// them: what a held key does stops when it is let go, not a queue's length later.
static void TakeInput()
{
    backend::Event e, held{};
    uint16_t repeats = 0;
    const auto deliverHeld = [&] {
        if (repeats)
            KeyDown(held.key, repeats, held.mods);
        repeats = 0;
    };
    while (core::Backend().pump(&e)) {
        const bool repeat = e.kind == backend::Event::Kind::Key && e.repeat;
        if (repeats && (!repeat || e.key != held.key || e.mods != held.mods))
            deliverHeld();
        if (repeat) {
            held = e;
            repeats = repeats < UINT16_MAX ? repeats + 1 : repeats;
            continue;
        }
        switch (e.kind) {
        case backend::Event::Kind::Key: KeyDown(e.key, 0, e.mods); break;
        case backend::Event::Kind::Activate: Activate(e.active); break;
        case backend::Event::Kind::Close: PostToWindow(WM_CLOSE, 0, 0); break;
        case backend::Event::Kind::Pointer:
            PointerOver();
            core::ToolTakesPointer(e);
            break;
        case backend::Event::Kind::Button:
        case backend::Event::Kind::Wheel: core::ToolTakesPointer(e); break;
        case backend::Event::Kind::SurfacesLost: core::SurfacesLost(); break;
        }
    }
    deliverHeld();
}

bool platform::HasWindow()
{
    return InputWindow() != nullptr;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
    if (wc)
        core::Given().windowClass = *wc;
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || core::Fault(FaultPoint::RegisterClass) != DD_OK)
        return 0;
    for (auto& c : classes)
        if (c.name == wc->lpszClassName)
            return 0;
    classes.push_back({wc->lpszClassName, *wc});
    classes.back().record.lpszClassName = classes.back().name.c_str();
    return (ATOM)(0xC000 + classes.size());
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE, LPVOID param)
{
    platform::Given& given = core::Given();
    given.exStyle = exStyle;
    given.className = className ? className : "";
    given.title = title ? title : "";
    given.style = style;
    given.x = x;
    given.y = y;
    given.width = width;
    given.height = height;
    given.parent = parent;
    given.menu = menu;
    given.createParam = param;
    if (!className || core::Fault(FaultPoint::CreateWindow) != DD_OK)
        return nullptr;
    for (auto& c : classes) {
        if (c.name == className) {
            windows.push_back(std::make_unique<HWND__>(HWND__{c.record.lpfnWndProc, true, title ? title : ""}));
            return windows.back().get();
        }
    }
    return nullptr;
}

int WINAPI GetSystemMetrics(int index)
{
    int32_t width = 0, height = 0;
    if (!core::DisplayMode(&width, &height) && !core::Backend().desktopSize(&width, &height))
        width = height = 0;
    if (index == SM_CXSCREEN)
        return width;
    if (index == SM_CYSCREEN)
        return height;
    return 0;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name)
{
    return name == IDC_ARROW ? &arrowCursor : nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name)
{
    return name == IDI_APPLICATION ? &applicationIcon : nullptr;
}

BOOL WINAPI ShowWindow(HWND window, int)
{
    if (!IsLive(window))
        return FALSE;
    focus = window;
    if (core::Backend().activatesOnShow())
        Activate(true);
    if (core::Backend().showWindow(window->title.c_str(), core::ShowsWindowed()))
        PointerOver();
    return FALSE;  // it was hidden before
}

BOOL WINAPI UpdateWindow(HWND window)
{
    return IsLive(window);
}

HWND WINAPI SetFocus(HWND window)
{
    HWND previous = focus;
    if (IsLive(window))
        focus = window;
    return previous;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_CLOSE:
        if (IsLive(window))
            Destroy(window);
        return 0;
    case WM_SETCURSOR:
        SetCursor(&arrowCursor);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return Send(window, WM_CLOSE, 0, 0);
        core::RecordSystemCommand((UINT)(wParam & 0xFFF0));
        return 0;
    }
    return 0;
}

void WINAPI PostQuitMessage(int exitCode)
{
    quitPosted = true;
    quitCode = exitCode;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsLive(window))
        return FALSE;
    queue.push_back(MakeMessage(window, message, wParam, lParam));
    return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR newCursor)
{
    HCURSOR previous = cursor;
    cursor = newCursor;
    core::Backend().showCursor(newCursor != nullptr);
    return previous;
}

// Only unfiltered retrieval exists: the host never filters by window or message.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT removeFlags)
{
    TakeInput();
    return NextMessage(msg, (removeFlags & PM_REMOVE) != 0);
}

// A retrieval error (-1) removes nothing and leaves a message that goes nowhere.
BOOL WINAPI GetMessageA(LPMSG msg, HWND, UINT, UINT)
{
    if (core::Fault(FaultPoint::GetMessage) != DD_OK) {
        *msg = MSG{};
        return -1;
    }
    for (;;) {
        TakeInput();
        if (NextMessage(msg, true))
            return msg->message != WM_QUIT;
        core::Backend().wait();
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    if (msg->message != WM_KEYDOWN)
        return FALSE;
    const char c = KeyCharacter(msg->wParam);
    if (c)
        queue.push_front(MakeMessage(msg->hwnd, WM_CHAR, (WPARAM)(unsigned char)c, msg->lParam));
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Returns once something was delivered, queued or sent: a sent activation must
// wake an idle loop as much as a posted key does.
BOOL WINAPI WaitMessage(void)
{
    TakeInput();
    if (queue.empty() && !quitPosted) {
        core::Backend().wait();
        TakeInput();
    }
    return TRUE;
}

// Every box also goes to stderr, so a failure is visible with or without a display.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    text = text ? text : "";
    caption = caption ? caption : "Error";
    const size_t n = strlen(text);
    fprintf(stderr, "[message box \"%s\"] %s%s", caption, text, n && text[n - 1] == '\n' ? "" : "\n");
    fflush(stderr);
    core::RecordMessageBox({owner, text, caption, style});
    core::Backend().messageBox(text, caption, (style & MB_ICONWARNING) == MB_ICONWARNING);
    return IDOK;
}

DWORD WINAPI GetTickCount(void)
{
    return core::Backend().milliseconds();
}

DWORD WINAPI timeGetTime(void)
{
    return core::Backend().milliseconds();
}
