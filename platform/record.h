// What the platform records for tests and tools: what the program handed it, the
// message boxes and the system commands left to it, and the tools' settings (an
// overlay, staying active, a window among others, a key listener). The core writes it
// (core.h), views.h reads it; all of it lives in record.cpp.
#ifndef FXPLATFORM_RECORD_H
#define FXPLATFORM_RECORD_H

#include <string>

#include <ddraw.h>
#include <windows.h>

#include "backend.h"

namespace platform {

// What the program handed the platform, as last given.
struct Given {
    WNDCLASSA windowClass;
    DWORD exStyle, style;
    int x, y, width, height;
    HWND parent;
    HMENU menu;
    LPVOID createParam;
    std::string className, title;
    DWORD cooperativeLevel;
    DWORD modeWidth, modeHeight, modeBpp, refreshRate, modeFlags;
    DDSURFACEDESC2 surfaceDesc;
    DDSCAPS2 attachedCaps;
};

struct MessageBoxRecord {
    HWND owner;
    std::string text, caption;
    UINT style;
};

}  // namespace platform

namespace core {

platform::Given& Given();
void RecordMessageBox(const platform::MessageBoxRecord& box);
void RecordSystemCommand(UINT command);  // one left to default processing
void DrawOverlay(const SurfaceView& front);  // the tool's overlay, if one is set
void Present(const SurfaceView& front);      // to the back-end, with the tool's layer where both have one
bool KeepsActive();
bool ShowsWindowed();
bool ToolTakesKey(backend::Key key, uint8_t mods);  // true when a tool's key listener took it
void ToolTakesPointer(const backend::Event& event);  // a tool's pointer listener, if one is set

}  // namespace core

#endif
