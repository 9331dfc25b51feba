// The record the core keeps for tests and tools (record.h, views.h).
#include <vector>

#include "core.h"
#include "record.h"
#include "views.h"

namespace {

// Holds one process-wide set of records and tool hooks, shared by two groups of functions. The
// core functions fill the records and consult the hooks as the program runs; the platform
// functions let tools read the records and set the hooks. Hooks start null and flags false, and
// nothing here takes a lock.
platform::Given given;
std::vector<platform::MessageBoxRecord> boxes;
std::vector<UINT> systemCommands;
void (*overlay)(const core::SurfaceView&);
bool keepActive;
bool windowed;
bool (*keyListener)(backend::Key, uint8_t);
void (*pointerListener)(const backend::Event&);
void (*layer)(backend::Layer*);

}  // namespace

platform::Given& core::Given() { return given; }
void core::RecordMessageBox(const platform::MessageBoxRecord& box) { boxes.push_back(box); }
void core::RecordSystemCommand(UINT command) { systemCommands.push_back(command); }
bool core::KeepsActive() { return keepActive; }
bool core::ShowsWindowed() { return windowed; }
// With no listener the test stops at the null pointer and gives false, so the key stays the
// program's.
bool core::ToolTakesKey(backend::Key key, uint8_t mods) { return keyListener && keyListener(key, mods); }
void core::ToolTakesPointer(const backend::Event& event)
{
    if (pointerListener)
        pointerListener(event);
}

void core::DrawOverlay(const SurfaceView& front)
{
    if (overlay)
        overlay(front);
}

void core::Present(const SurfaceView& front)
{
    // Both halves are needed: SetLayer stores a callback even where the back-end has no
    // presentLayer.
    if (layer && Backend().presentLayer)
        Backend().presentLayer(front, layer);
    else
        Backend().present(front);
}

const platform::Given& platform::GivenToPlatform() { return given; }
const std::vector<platform::MessageBoxRecord>& platform::MessageBoxes() { return boxes; }
const std::vector<UINT>& platform::SystemCommands() { return systemCommands; }
void platform::SetOverlay(void (*draw)(const core::SurfaceView& front)) { overlay = draw; }
void platform::KeepActive(bool on) { keepActive = on; }
void platform::ShowWindowed(bool on) { windowed = on; }
void platform::ListenToKeys(bool (*listener)(backend::Key key, uint8_t mods)) { keyListener = listener; }
void platform::ListenToPointer(void (*listener)(const backend::Event& event)) { pointerListener = listener; }
bool platform::SetLayer(void (*draw)(backend::Layer* layer))
{
    // The answer tells what the back-end can do, not whether a layer is set: null also returns
    // true where presentLayer exists.
    layer = draw;
    return core::Backend().presentLayer != nullptr;
}
