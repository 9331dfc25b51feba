/*
 * Splits a run of frames among child processes of the same executable and watches them until they
 * finish. Make gives each a contiguous range through Start, which passes the range as an argument
 * and the output file and report pipe as fixed descriptors. In the child, ParseSegmentRole reads
 * that argument and ReportFrames writes running counts, which Wait collects through Read while it
 * reaps the processes. The running table mirrors the pids in parts_, index by index, so that the
 * signal handler can end the children.
 */
#include "segments.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "progress.h"

extern char** environ;

namespace {

// In a process making a range: where its file and report pipe are.
const int kFileFd = 3, kReportFd = 4;

// The processes running, for the signal handler: it ends them before the tool ends.
const int kMostJobs = 64;
volatile pid_t running[kMostJobs];
struct sigaction before[NSIG];

// Uses only calls allowed in a signal handler. The signal is blocked while its handler runs, so
// the raised one arrives on return and meets the restored earlier disposition.
void EndRunningAndDie(int signal)
{
    for (int i = 0; i < kMostJobs; i++)
        if (running[i] > 0)
            kill(running[i], SIGTERM);
    sigaction(signal, &before[signal], nullptr);
    raise(signal);
}

// Calls must alternate on and off: a second "on" would save this handler as the earlier one.
void CatchSignals(bool on)
{
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        if (on) {
            struct sigaction catching {};
            catching.sa_handler = EndRunningAndDie;
            sigaction(s, &catching, &before[s]);
        } else {
            sigaction(s, &before[s], nullptr);
        }
    }
}

// An unnamed file in folder (O_TMPFILE), else one unlinked as soon as it is made; it vanishes
// with its last descriptor, whatever ends the tool.
int UnnamedFile(const std::string& folder)
{
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string path = folder + "/.fxcapture-segment-XXXXXX";
    // mkostemp writes the chosen name over the Xs, so path is then the name to unlink.
    fd = mkostemp(&path[0], O_CLOEXEC);
    if (fd >= 0)
        unlink(path.c_str());
    return fd;
}

std::string Ended(int status)
{
    char why[64];
    if (WIFSIGNALED(status))
        snprintf(why, sizeof why, "was ended by signal %d", WTERMSIG(status));
    else
        snprintf(why, sizeof why, "failed (exit code %d)", WEXITSTATUS(status));
    return why;
}

}  // namespace

bool ParseSegmentRole(const char* text, SegmentRole* role)
{
    long long first = 0, count = 0;
    int threads = 0, parent = 0, end = 0;
    // %n is not counted among the four results; it gives where parsing stopped, so that trailing
    // text such as the x in "0:33:4:812x" is refused.
    if (sscanf(text, "%lld:%lld:%d:%d%n", &first, &count, &threads, &parent, &end) != 4 || text[end] != 0 ||
        first < 0 || count < 1 || threads < 0)
        return false;
    *role = {first, count, kFileFd, kReportFd, threads};
    // It ends with the tool that started it, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the tool ended before prctl took effect, no death signal would come; a changed parent
    // reveals that case.
    if (getppid() != parent)
        _exit(1);
    return true;
}

void ReportFrames(const SegmentRole& role, int64_t made)
{
    char line[32];
    const int n = snprintf(line, sizeof line, "%" PRId64 "\n", made);
    if (write(role.report, line, (size_t)n) < 0) {
        // The tool is gone: nothing is waiting for these frames.
    }
}

// The files stay open until here, so whoever uses Parts() must be done with them before this
// object goes.
Segments::~Segments()
{
    EndAll();
    for (Part& part : parts_) {
        close(part.file);
        if (part.report >= 0)
            close(part.report);
    }
}

std::string Segments::Start(char** argv, Part* part, int threads, const std::string& folder)
{
    part->file = UnnamedFile(folder);
    int pipe[2];
    if (part->file < 0 || pipe2(pipe, O_CLOEXEC) != 0)
        return std::string("cannot make a file for the frames in ") + folder + ": " + strerror(errno);
    part->report = pipe[0];
    char role[128];
    snprintf(role, sizeof role, "%" PRId64 ":%" PRId64 ":%d:%d", part->first, part->asked, threads, (int)getpid());
    std::vector<char*> args;
    for (char** arg = argv; *arg; arg++)
        args.push_back(*arg);
    args.push_back((char*)"--segment");
    args.push_back(role);
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The originals are close-on-exec, while the copies made by dup2 survive into the new program.
    posix_spawn_file_actions_adddup2(&actions, part->file, kFileFd);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], kReportFd);
    const int error = posix_spawn(&part->pid, "/proc/self/exe", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the tool held this end open, its reads would never see the end of the pipe, and the
    // last loop in Wait would block.
    close(pipe[1]);
    if (error != 0) {
        // posix_spawn leaves the pid unspecified on failure; 0 keeps EndAll from signalling or
        // awaiting it.
        part->pid = 0;
        return std::string("cannot start a process for the frames: ") + strerror(error);
    }
    return "";
}

std::string Segments::Make(char** argv, int64_t frames, int jobs, const std::string& folder, Progress* progress)
{
    if (jobs > kMostJobs)
        jobs = kMostJobs;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int threads = cores > jobs ? (int)(cores / jobs) : 1;
    CatchSignals(true);
    std::string why;
    for (int i = 0; i < jobs && why.empty(); i++) {
        // Neighbouring ranges share their boundary, so none overlap or leave a gap: 100 frames in
        // 3 jobs start at 0, 33 and 66, with 33, 33 and 34 frames. There must be at least as many
        // frames as jobs, since ParseSegmentRole refuses an empty range.
        const int64_t first = frames * i / jobs, next = frames * (i + 1) / jobs;
        parts_.push_back({-1, -1, first, next - first, 0, 0, ""});
        why = Start(argv, &parts_.back(), threads, folder);
        running[i] = parts_.back().pid;
    }
    if (why.empty())
        why = Wait(progress, frames);
    // After a failure this ends the remaining processes; after success none are left. It runs
    // before the signals are handed back, so an interruption here still reaches the children.
    EndAll();
    CatchSignals(false);
    return why;
}

// What a process has said since the last look: its count is the last whole line's.
void Segments::Read(Part* part)
{
    char text[256];
    const ssize_t n = read(part->report, text, sizeof text);
    if (n <= 0) {
        // End of file or a real error closes the pipe, and the -1 makes poll skip it; an
        // interrupted read is simply tried again later.
        if (n == 0 || errno != EINTR) {
            close(part->report);
            part->report = -1;
        }
        return;
    }
    part->said.append(text, (size_t)n);
    const size_t end = part->said.rfind('\n');
    if (end == std::string::npos)
        return;
    // With "30\n60\n9" in said, end is 5 and start is 2, so made becomes 60 and "9" waits for the
    // rest of its line.
    const size_t start = part->said.rfind('\n', end - 1);
    part->made = strtoll(part->said.c_str() + (start == std::string::npos || end == 0 ? 0 : start + 1), nullptr, 10);
    part->said.erase(0, end + 1);
}

// Reads the reports and reaps the processes until all have ended, or one has failed.
std::string Segments::Wait(Progress* progress, int64_t frames)
{
    for (size_t left = parts_.size(); left > 0;) {
        std::vector<pollfd> reports;
        for (Part& part : parts_)
            reports.push_back({part.report, POLLIN, 0});
        // The timeout lets exits be noticed and progress shown even when no report arrives.
        poll(reports.data(), reports.size(), 250);
        int64_t done = 0;
        for (size_t i = 0; i < parts_.size(); i++) {
            Part& part = parts_[i];
            if (part.report >= 0 && (reports[i].revents & (POLLIN | POLLHUP)))
                Read(&part);
            done += part.made;
            int status;
            if (part.pid <= 0 || waitpid(part.pid, &status, WNOHANG) != part.pid)
                continue;
            // Once reaped, the pid may be reused by the system, so both records are cleared at
            // once to keep a later kill from hitting a stranger.
            part.pid = 0;
            running[i] = 0;
            left--;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                char range[96];
                snprintf(range, sizeof range, "the process making frames %" PRId64 " to %" PRId64 " ", part.first,
                         part.first + part.asked - 1);
                return range + Ended(status);
            }
        }
        progress->Show(done, frames);
    }
    // What each said last, before it ended.
    for (Part& part : parts_)
        while (part.report >= 0)
            Read(&part);
    return "";
}

// Can be called repeatedly: Make and the destructor both do, and a part whose pid is 0 is passed
// over.
void Segments::EndAll()
{
    for (size_t i = 0; i < parts_.size(); i++) {
        Part& part = parts_[i];
        if (part.pid > 0) {
            kill(part.pid, SIGTERM);
            waitpid(part.pid, nullptr, 0);
            part.pid = 0;
        }
        running[i] = 0;
    }
}
