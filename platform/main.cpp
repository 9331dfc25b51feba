// The entry point on systems without Win32: the program's WinMain, started as
// Windows would start a GUI program. The command line is not passed on.
#include <windows.h>

struct HINSTANCE__ {};

int main()
{
    static HINSTANCE__ instance;
    static char commandLine[] = "";
    return WinMain(&instance, nullptr, commandLine, SW_SHOWNORMAL);
}
