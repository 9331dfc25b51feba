// The one compile and link a save of a module's source needs, run directly: where the build is
// Ninja's, the runner asks it once for the module's commands (each source's compile, the link)
// and a save of one source runs its compile and the link, without Ninja's look over the whole
// build. Any other save (a header, the project), or a build of another kind, goes through the
// build command as before.
#ifndef TOOLS_LIVE_DIRECT_H
#define TOOLS_LIVE_DIRECT_H

#include <map>
#include <string>
#include <vector>

namespace live {

struct Direct {
    std::map<std::string, std::string> compiles;  // by the source's path, its compile command
    std::string link;                             // the module's link command
};

// The commands of the build (a build command "ninja -C DIR TARGET"); none for another kind.
Direct DIRECT_Commands(const std::vector<std::string>& build);
// A shell command line that compiles those sources and links, when each has a compile; "" else.
std::string DIRECT_For(const Direct& direct, const std::vector<std::string>& saved);

}  // namespace live

#endif
