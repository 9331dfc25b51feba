#include "build.h"
#include "log.h"
#include "now.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace {

using live::Build;
using live::BuildResult;

// A save is seen as it ends (a close after writing, a file moved into place): the build starts
// at once. Files saved together that come after it start a build again once it is done.

// Waits until fd has something to read (or is closed) or the seconds are over; true when
// it has.
bool Readable(int fd, double seconds)
{
    pollfd ready = {fd, POLLIN, 0};
    return seconds > 0 && poll(&ready, 1, (int)ceil(seconds * 1000)) > 0;
}

// Saves since the last look: a read that finds nothing costs one system call.
void TakeSaves(Build* b)
{
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while (b->watcher >= 0 && (n = read(b->watcher, events, sizeof events)) > 0)
        for (char* p = events; p < events + n;) {
            const inotify_event* e = (const inotify_event*)p;
            if (e->len && live::BUILD_IsSource(e->name)) {
                b->dirtySince = b->changedAt = live::Now();
                for (const auto& folder : b->watched)
                    if (folder.first == e->wd)
                        b->saved.push_back(folder.second + "/" + e->name);
            }
            p += sizeof(inotify_event) + e->len;
        }
}

// The build command, its output into a pipe. False, with the reason, when it cannot run.
bool Start(Build* b, std::string* why)
{
    b->dirtySince = -1;
    b->text.clear();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *why = std::string("cannot run the build: ") + strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    // One source saved: its compile and the link alone; else the build command's whole look.
    const std::string direct = live::DIRECT_For(b->direct, b->saved);
    const std::vector<std::string> command =
        direct.empty() ? b->command : std::vector<std::string>{"/bin/sh", "-c", direct};
    b->ranDirect = !direct.empty();
    b->saved.clear();
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int error = posix_spawnp(&b->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        b->pid = -1;
        *why = "cannot run " + command[0] + ": " + strerror(error);
        return false;
    }
    b->output = ends[0];
    fcntl(b->output, F_SETFL, O_NONBLOCK);
    return true;
}

void TakeOutput(Build* b)
{
    char chunk[4096];
    ssize_t n;
    while ((n = read(b->output, chunk, sizeof chunk)) > 0)
        b->text.append(chunk, (size_t)n);
}

// The whole output of the last build goes to a log beside the module; its path.
std::string KeepOutput(Build* b)
{
    const std::string log = b->module + ".log";
    if (FILE* f = fopen(log.c_str(), "w")) {
        fwrite(b->text.data(), 1, b->text.size(), f);
        fclose(f);
    }
    return log;
}

BuildResult Finish(Build* b, int status)
{
    TakeOutput(b);
    close(b->output);
    b->output = -1;
    b->pid = -1;
    const std::string log = KeepOutput(b);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string error = live::BUILD_FirstLine(b->text, "error");
        return {BuildResult::kFailed, error.empty() ? "the build failed" : error, log};
    }
    if (!b->ranDirect)  // the build may have configured again: its commands are asked again
        b->direct = live::DIRECT_Commands(b->command);
    return {BuildResult::kBuilt, live::BUILD_FirstLine(b->text, "warning"), ""};
}

// Drawing frames (in software, on a machine without a GPU) would take much of the
// processor the compiler needs: while it runs, frames come at most 20 a second; the
// build's output or its end wakes the runner at once.
void GiveWay(Build* b)
{
    Readable(b->output, b->lastFrame + 1.0 / 20 - live::Now());
    b->lastFrame = live::Now();
}

}  // namespace

void live::BUILD_Watch(Build* b)
{
    b->watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const std::string& dir : b->folders) {
        const int watch = b->watcher < 0 ? -1 : inotify_add_watch(b->watcher, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (watch < 0)
            live::LOG_Line("cannot watch " + dir + ": " + strerror(errno));
        else
            b->watched.push_back({watch, dir});
    }
    b->direct = DIRECT_Commands(b->command);
}

live::BuildResult live::BUILD_Poll(Build* b)
{
    TakeSaves(b);
    if (b->pid > 0) {
        GiveWay(b);
        TakeOutput(b);
        int status;
        return waitpid(b->pid, &status, WNOHANG) == b->pid ? Finish(b, status) : BuildResult{};
    }
    if (b->dirtySince < 0)
        return {};
    std::string why;
    if (!Start(b, &why))
        return {BuildResult::kFailed, why, ""};
    return {};
}

live::BuildResult live::BUILD_Now(Build* b)
{
    std::string why;
    if (!Start(b, &why))
        return {BuildResult::kFailed, why, ""};
    int status = 0;
    while (waitpid(b->pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Finish(b, status);
}

bool live::BUILD_IsSource(const char* name)
{
    // The music too: an Ogg file is read again, a tracker module rendered again by the build.
    static const char* const kEndings[] = {".c",   ".cc", ".cpp", ".cxx", ".h",  ".hh",
                                           ".hpp", ".ogg", ".mod", ".xm",  ".s3m", ".it", ".mptm"};
    if (strcmp(name, "CMakeLists.txt") == 0)
        return true;  // the build configures again, and the program's size may change
    const size_t n = strlen(name);
    for (const char* e : kEndings)
        if (n > strlen(e) && strcmp(name + n - strlen(e), e) == 0)
            return true;
    return false;
}

bool live::BUILD_Stale(const Build& b)
{
    struct stat module;
    if (stat(b.module.c_str(), &module) != 0)
        return true;
    std::error_code error;
    for (const std::string& dir : b.folders)
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            struct stat source;
            if (BUILD_IsSource(entry.path().filename().c_str()) && stat(entry.path().c_str(), &source) == 0 &&
                (source.st_mtim.tv_sec > module.st_mtim.tv_sec ||
                 (source.st_mtim.tv_sec == module.st_mtim.tv_sec && source.st_mtim.tv_nsec > module.st_mtim.tv_nsec)))
                return true;
        }
    return false;
}

// The compiler's typographic quotes (U+2018, U+2019), as the font has them.
static std::string Plain(const std::string& line)
{
    std::string plain;
    for (size_t i = 0; i < line.size(); i++) {
        if (line.compare(i, 2, "\xE2\x80") == 0 && i + 2 < line.size() &&
            (line[i + 2] == '\x98' || line[i + 2] == '\x99')) {
            plain += '\'';
            i += 2;
        } else {
            plain += line[i];
        }
    }
    return plain;
}

// CMake's error: "CMake Error at /folder/CMakeLists.txt:5 (message):" and its reason indented on
// the next line, or "CMake Error: reason". The place is kept when it is the project's file;
// in the host's own CMake files the reason names the project's call itself.
static std::string CMakeReason(const std::string& line, const std::string& next)
{
    static const std::string kHead = "CMake Error: ", kAt = "CMake Error at ";
    if (line.compare(0, kHead.size(), kHead) == 0)
        return line.substr(kHead.size());
    std::string reason = next.substr(std::min(next.find_first_not_of(' '), next.size()));
    const size_t place = line.find(' ', kAt.size());
    const std::string file = line.substr(kAt.size(), place == std::string::npos ? std::string::npos : place - kAt.size());
    const std::string base = file.substr(file.rfind('/') + 1);
    if (base.compare(0, 15, "CMakeLists.txt:") == 0)
        reason = (base.back() == ':' ? base : base + ":") + " " + reason;
    return reason;
}

std::string live::BUILD_FirstLine(const std::string& output, const char* kind)
{
    const std::string tag = std::string(kind) + ":";
    const bool errors = tag == "error:";
    std::string previous;
    bool cmakeError = false;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = Plain(output.substr(start, end - start));
        start = end + 1;
        if (cmakeError && line.find_first_not_of(' ') != std::string::npos)
            return CMakeReason(previous, line);
        if (errors && line.compare(0, 11, "CMake Error") == 0) {
            if (line.compare(0, 12, "CMake Error:") == 0)
                return CMakeReason(line, "");
            cmakeError = true;
            previous = line;
            continue;
        }
        if (line.find(tag) == std::string::npos)
            continue;
        const size_t colon = line.find(':');
        const size_t slash = line.rfind('/', colon);
        return slash != std::string::npos && colon != std::string::npos ? line.substr(slash + 1) : line;
    }
    return "";
}
