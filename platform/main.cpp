// The entry point on systems without Win32: the program's WinMain, started as
// Windows would start a GUI program; the back-end hears how it ended.
#include "core.h"
#include "views.h"

int main()
{
    const int code = platform::StartProgram();
    core::Backend().exited(code);
    return code;
}
