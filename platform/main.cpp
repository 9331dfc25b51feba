// The entry point on systems without Win32: the program's WinMain, started as
// Windows would start a GUI program.
#include "views.h"

int main()
{
    return platform::StartProgram();
}
