// The live runner: the host with its effect in a module that is rebuilt when one of
// the effect's sources is saved and swapped in between two frames. The effect runs in a
// process of its own; runner.cpp's FFX_Init, FFX_Render and FFX_Close stand in for the
// effect's and ask that process for each frame.
#ifndef TOOLS_LIVE_H
#define TOOLS_LIVE_H

#include <string>
#include <vector>

namespace live {

struct Settings {
    std::string name;                // the effect, for messages
    std::vector<std::string> build;  // the command that rebuilds the module, run without a shell
    std::string module;              // the module that command makes
    std::vector<std::string> watch;  // folders whose sources and headers are watched
    double frameLimit = 1;           // seconds a frame may take before the effect is ended
    double recordSeconds = 3;        // how much of the effect G and M record
    std::string effectProgram;       // fxlive-effect-WxHxD, the effect's own process
    size_t memoryMB = 2048;          // the effect's process's address space
    std::string configFile;          // "WIDTH HEIGHT DEPTH" of the program as last configured
    bool exitOnResize = false;       // a new size or depth ends the runner (kExitResized), else is refused
    int recordScale = 0;             // G's and M's pixels scale x scale; 0: 1 for a GIF, 2 for an MP4
    std::string music = "";          // the program's music file, played at the effect's time; "" for none
    bool musicLoops = false;         // fx_add_program's LOOP: at the music's end the time goes back to 0
    std::string tracks = "";         // the program's sync tracks file, read again when saved; "" for none
    std::string moduleRows = "";     // the rows of the music's module as the build rendered them; "" for none
    std::string editor = "";         // HOST:PORT of a sync editor to connect to; "" for none
};

// The runner's exit status when the program's size or depth changed and it was asked to
// end then, so that whatever started it starts it again at the new size.
const int kExitResized = 3;

// Before the program starts: where the effect comes from and how long a frame may take.
// The runner becomes the subreaper of what its effects start, and its SIGINT, SIGTERM and
// SIGHUP end every effect process before the runner itself.
void Configure(const Settings& settings);

// The writer's keys, one line each (shown on F1 and by --help).
const char* Keys();

// Whether the runner ended for a new size or depth.
bool Resized();

}  // namespace live

#endif
