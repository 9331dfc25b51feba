// What tests, tools and benchmarks see of the platform: starting a whole program,
// its surfaces and screen, and a record of what the program asked of the platform.
// Programs themselves never include this.
#ifndef FXPLATFORM_VIEWS_H
#define FXPLATFORM_VIEWS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "record.h"

namespace platform {

// Calls the program's WinMain as Windows starts a GUI program: an instance handle,
// no previous instance, an empty command line, the normal show command. Inline, so
// that only what starts a whole program (main, tests, tools) needs a WinMain.
struct Instance {};
inline int StartProgram()
{
    static Instance instance;
    static char commandLine[] = "";
    return WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, commandLine, SW_SHOWNORMAL);
}

// The flipping pair's memory, or null pixels before it exists.
core::SurfaceView FrontSurface();
core::SurfaceView BackSurface();
bool HasWindow();

// A packed copy of a surface: no pitch, top row first.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x??RRGGBB; the top byte is not shown
};
Picture Capture(const core::SurfaceView& view);

// A window and a flipping pair made with the calls the host makes, for code that
// drives the surfaces without a host. False when a step fails.
struct Display {
    HWND window;
    LPDIRECTDRAW7 device;
    LPDIRECTDRAWSURFACE7 primary, back;
};
bool OpenDisplay(int32_t width, int32_t height, WNDPROC proc, Display* out);

// The record (record.h): what the program handed the platform, as last given; the
// message boxes it showed; the system commands its window left to default processing.
const Given& GivenToPlatform();
const std::vector<MessageBoxRecord>& MessageBoxes();
const std::vector<UINT>& SystemCommands();

// For tools that draw over what is shown (the live runner's messages): called on
// every new front surface just before the back-end shows it. Null: nothing.
void SetOverlay(void (*draw)(const core::SurfaceView& front));

// For tools shown beside other windows (the live runner): losing the focus does not
// stop the frames.
void KeepActive(bool on);

// For tools beside an editor (the live runner): the window is an ordinary one among
// the others rather than the whole screen.
void ShowWindowed(bool on);

// For tools that draw beside the picture (the live runner's panels): draw is given a layer at
// the window's own pixels at each present, over the picture, which it may place. False (and
// nothing drawn) where the back-end has no such layer; null: none.
bool SetLayer(void (*draw)(backend::Layer* layer));

// For tools with a pointer of their own (the live runner): the pointer's moves, the left
// button and the wheel over the window (backend::Event's Pointer, Button, Wheel). Null: none.
void ListenToPointer(void (*listener)(const backend::Event& event));

// For tools with keys of their own (the live runner): each key goes to the listener
// first (with the modifiers held: backend::kShift, kCtrl, kAlt), and to the program only when the
// listener returns false. Null: none.
void ListenToKeys(bool (*listener)(backend::Key key, uint8_t mods));

}  // namespace platform

#endif
