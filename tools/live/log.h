// The runner's lines on stderr, written by a thread of their own: a frame never waits for
// them, even when stderr is a pipe nobody reads (a paused pager). What does not fit the
// queue while stderr is stuck is counted and said once it moves again.
#ifndef TOOLS_LIVE_LOG_H
#define TOOLS_LIVE_LOG_H

#include <stddef.h>

#include <string>

namespace live {

// Lines longer than this are cut ("..."): a message of a megabyte is not the log's to keep.
const size_t kLongestLogLine = 4096;
// What may wait for stderr.
const size_t kLogQueueBytes = 256 * 1024;

// "live: " + line + "\n", queued; never blocks.
void LOG_Line(const std::string& line);
// Waits up to that long for what is queued to be written; false when it was not.
bool LOG_Flush(double seconds);

}  // namespace live

#endif
