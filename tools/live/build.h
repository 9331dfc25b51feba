// Watching the effect's folders and rebuilding its module: a save (seen as its file is closed
// or moved into place) starts the build command at once; its output is kept in a log beside
// the module, and the compiler's first error or warning is what the writer is told.
#ifndef TOOLS_LIVE_BUILD_H
#define TOOLS_LIVE_BUILD_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "direct.h"

namespace live {

struct Build {
    std::string name;                  // the effect, for what is said
    std::vector<std::string> command;  // run without a shell
    std::string module;                // what it makes; the log is module + ".log"
    std::vector<std::string> folders;  // watched for sources and headers
    int watcher = -1;
    std::vector<std::pair<int, std::string>> watched;  // each folder's watch
    Direct direct;                     // the module's own commands, for a save of one source
    std::vector<std::string> saved;    // the files saved since the last build
    bool ranDirect = false;            // the running build is a source's compile and the link
    double dirtySince = -1;            // a save not yet built, -1: none
    double changedAt = -1;             // when the save the pending or newest module answers was seen
    pid_t pid = -1;                    // the running build
    int output = -1;                   // its output, read as it comes
    std::string text;                  // its output so far
    double lastFrame = 0;              // while it runs, frames give way to it
};

// What a look between two frames found.
struct BuildResult {
    enum Kind { kNothing, kBuilt, kFailed } kind = kNothing;
    std::string said;  // built: the first warning, if any; failed: the first error, or why it could not run
    std::string log;   // failed: where the build's whole output is, when it ran
};

// Starts watching the folders; what cannot be watched is said on stderr.
void BUILD_Watch(Build* build);
// Between two frames: takes saves, starts and follows the build, and says when one ended.
// While it runs, returns no sooner than a twentieth of a second after the last call
// unless the build has news (its output or its end).
BuildResult BUILD_Poll(Build* build);
// Builds now and waits for the end (the module was left older than its sources).
BuildResult BUILD_Now(Build* build);
// Whether the module is missing or older than a source in the folders.
bool BUILD_Stale(const Build& build);
// Whether a file name is a source, a header or the project, a save of which rebuilds.
bool BUILD_IsSource(const char* name);
// The compiler's first line of a kind ("error", "warning") without its folders: the file,
// the line and what it says, typographic quotes made plain. Empty when there is none.
std::string BUILD_FirstLine(const std::string& output, const char* kind);

}  // namespace live

#endif
