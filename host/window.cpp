// The one window of the program and its message handling.
#include "fx.h"

static const char WIN_className[] = "cname";
extern const char FX_title[];  // the program's, from its build (fx_add_program's TITLE)

int32_t WIN_Init(HINSTANCE instance, int showCommand)
{
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WIN_Proc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = NULL;
    wc.lpszMenuName = NULL;
    wc.lpszClassName = WIN_className;
    if (!RegisterClassA(&wc))
        return 0;

    // Sized to the screen as it is before the display module changes the mode.
    FX_window = CreateWindowExA(0, WIN_className, FX_title, WS_POPUP, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                NULL, NULL, instance, NULL);
    if (!FX_window)
        return 0;

    // Activation normally arrives in here, so the first frame follows at once.
    ShowWindow(FX_window, showCommand);
    UpdateWindow(FX_window);
    SetFocus(FX_window);
    return 1;
}

static void WIN_KeyDown(HWND window, WPARAM key)
{
    // Escape asks to close rather than destroying, so default close handling applies.
    if (key == VK_ESCAPE)
        PostMessageA(window, WM_CLOSE, 0, 0);
    else if (key == VK_SPACE)
        DDRAW_ToggleFps();
}

LRESULT CALLBACK WIN_Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_ACTIVATEAPP:
        FX_active = (int32_t)wParam;
        break;
    case WM_SETCURSOR:
        SetCursor(NULL);
        return TRUE;
    case WM_KEYDOWN:
        WIN_KeyDown(window, wParam);
        break;
    case WM_SYSCOMMAND:
        // The low four bits are the system's own; refuse screen saver and power-down.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)
            return 0;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
