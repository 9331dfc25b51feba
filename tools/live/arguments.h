// The live runner's command line: the options, each with its range.
#ifndef TOOLS_LIVE_ARGUMENTS_H
#define TOOLS_LIVE_ARGUMENTS_H

#include <string>
#include <vector>

#include "live.h"

namespace live {

// "[--frame-limit SECONDS] [--record SECONDS] [--memory MB]"
extern const char kUsage[];

enum class Parsed { kRun, kHelp, kBad };
// The options into settings; kBad with why (one line, naming the option) for anything
// it does not take.
Parsed ARGS_Parse(const std::vector<std::string>& args, Settings* settings, std::string* why);

}  // namespace live

#endif
