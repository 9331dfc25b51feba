// The entry point on systems without Win32: the program's WinMain, started as
// Windows would start a GUI program.
#include "backend.h"

int main()
{
    return core::StartProgram();
}
