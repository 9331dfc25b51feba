/*
 * Gets a module's compile and link commands from Ninja and joins those that a save needs into one
 * shell line. DIRECT_Commands fills a Direct from Ninja's listing, and DIRECT_For looks the saved
 * sources up in it. An empty Direct or an empty string means there is no direct way.
 */
#include "direct.h"

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

namespace {

// A word for the shell, as it is.
std::string Quoted(const std::string& word)
{
    // Within single quotes just the quote itself is special, so it closes them, adds an escaped
    // one and opens them again.
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a command printed on its standard output; "" when it failed.
std::string Output(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& a : argv)
        line += Quoted(a) + " ";
    FILE* pipe = popen((line + "2>/dev/null").c_str(), "r");
    if (!pipe)
        return "";
    std::string text;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, n);
    return pclose(pipe) == 0 ? text : "";
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

live::Direct live::DIRECT_Commands(const std::vector<std::string>& build)
{
    Direct direct;
    if (build.size() != 4 || !EndsWith(build[0], "ninja") || build[1] != "-C")
        return direct;
    // Ninja lists the commands without running them, the target's own last: that one is taken as
    // the link.
    const std::string text = Output({build[0], "-C", build[2], "-t", "commands", build[3]});
    std::string last;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        const size_t source = line.rfind(" -c ");
        // The source has to be the line's last word: "cc -o a.o -c a.cpp" is kept under "a.cpp".
        if (source != std::string::npos && line.find(' ', source + 4) == std::string::npos)
            direct.compiles[line.substr(source + 4)] = "cd " + Quoted(build[2]) + " && " + line;
        last = line;
    }
    if (!last.empty() && direct.compiles.size() > 0)
        direct.link = "cd " + Quoted(build[2]) + " && " + last;
    else
        direct.compiles.clear();
    return direct;
}

std::string live::DIRECT_For(const Direct& direct, const std::vector<std::string>& saved)
{
    std::string line;
    for (const std::string& source : saved) {
        const auto compile = direct.compiles.find(source);
        if (compile == direct.compiles.end())
            return "";
        // The parentheses keep each cd to its own command, and && stops at the first failure.
        line += "(" + compile->second + ") && ";
    }
    return saved.empty() || direct.link.empty() ? "" : line + "(" + direct.link + ")";
}
