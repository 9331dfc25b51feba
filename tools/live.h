// The live runner: the host with its effect in a module that is rebuilt when one of
// the effect's sources is saved and swapped in between two frames. This file's
// FFX_Init, FFX_Render and FFX_Close stand in for the effect's and forward to the module.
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
};

// Before the program starts: where the effect comes from, and what to do when it crashes.
void Configure(const Settings& settings);

}  // namespace live

#endif
