// Test helper for the Windows build under Wine: switches away from the running
// program to a window of its own until a key is pressed in it (or MILLISECONDS pass),
// then back, as a user would with Alt+Tab. Usage: fxswitch MILLISECONDS. Says afterwards
// whether Wine holds the program as the foreground window with the keyboard focus, and
// exits with 4 when it does not.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static bool keyPressed;

static LRESULT CALLBACK SwitchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        keyPressed = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Handles messages for that long, or until a key comes when untilKey is set.
static void PumpFor(DWORD milliseconds, bool untilKey)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds && !(untilKey && keyPressed)) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

int main(int argc, char** argv)
{
    const DWORD away = argc > 1 ? (DWORD)atoi(argv[1]) : 60000;
    HWND target = FindWindowA("cname", "cname");
    if (!target)
        return 2;

    WNDCLASSA wc = {};
    wc.lpfnWndProc = SwitchProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "fxswitch";
    RegisterClassA(&wc);
    HWND other = CreateWindowExA(0, "fxswitch", "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 NULL, NULL, wc.hInstance, NULL);
    if (!other)
        return 3;
    SetForegroundWindow(other);
    printf("fxswitch: in front\n");
    fflush(stdout);
    PumpFor(away, true);
    DestroyWindow(other);

    ShowWindow(target, SW_RESTORE);
    SetForegroundWindow(target);
    PumpFor(200, false);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    const bool foreground = GetForegroundWindow() == target;
    const bool focus = GetGUIThreadInfo(GetWindowThreadProcessId(target, NULL), &info) && info.hwndFocus == target;
    printf("fxswitch: the program is %sthe foreground window and %s the keyboard focus\n", foreground ? "" : "not ",
           focus ? "has" : "has not");
    return foreground && focus ? 0 : 4;
}
