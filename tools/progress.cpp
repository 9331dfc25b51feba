/*
 * Prints how far a run has come to stderr, at a pace that depends on whether stderr is a terminal.
 * The caller calls Show as often as it likes; Show decides whether a line is due and has Line
 * compose it. The destructor ends a terminal line that was left open.
 */
#include "progress.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace {

const double kQuiet = 2.0;       // a run this short says nothing
const double kTerminal = 0.25;   // the updating line's pace
const double kLog = 10.0;        // a log's pace

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

}  // namespace

Progress::Progress(std::string who, std::string units)
    : who_(std::move(who)), units_(std::move(units)), terminal_(isatty(STDERR_FILENO)), start_(Now())
{
}

Progress::~Progress()
{
    if (shown_ && terminal_)
        fprintf(stderr, "\n");
}

std::string Progress::Line(const std::string& units, int64_t done, int64_t total, double seconds)
{
    char line[160];
    const double rate = seconds > 0 ? (double)done / seconds : 0;
    int n = snprintf(line, sizeof line, "%lld of %lld %s (%d %%)", (long long)done, (long long)total, units.c_str(),
                     total > 0 ? (int)(100 * done / total) : 0);
    if (rate > 0 && n > 0 && (size_t)n < sizeof line) {
        // Rounded to whole seconds: 3480 frames left at 61.2 a second is 56.9, shown as 0:57.
        const long long left = (long long)((double)(total - done) / rate + 0.5);
        snprintf(line + n, sizeof line - (size_t)n, ", %.1f a second, %lld:%02lld left", rate, left / 60, left % 60);
    }
    return line;
}

void Progress::Show(int64_t done, int64_t total)
{
    const double now = Now(), seconds = now - start_;
    const bool end = done >= total;
    // The end skips the pacing, but is shown once and only if an earlier line was: a run that
    // stayed silent ends silently.
    if (seconds < kQuiet || (!end && now - last_ < (terminal_ ? kTerminal : kLog)) || (end && (!shown_ || ended_)))
        return;
    ended_ = end;
    last_ = now;
    shown_ = true;
    const std::string line = Line(units_, done, total, seconds);
    if (terminal_)
        fprintf(stderr, "\r\033[K%s: %s", who_.c_str(), line.c_str());
    else
        fprintf(stderr, "%s: %s\n", who_.c_str(), line.c_str());
}
