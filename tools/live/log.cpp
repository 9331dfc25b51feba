/*
 * Queues log lines in one shared string and has a detached thread write them to stderr. LOG_Line
 * appends under the lock and wakes that thread, which takes the whole backlog and writes it with
 * the lock released, so a stuck stderr holds up the writer and not the callers. LOG_Flush waits on
 * the same condition until nothing is queued, counted as dropped or being written.
 */
#include "log.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::string waiting;     // lines not yet handed to write()
    size_t dropped = 0;      // lines that found the queue full
    bool writing = false;    // the writer holds lines taken from waiting
    bool started = false;
};

Queue& TheQueue()
{
    static Queue* queue = new Queue;  // never destroyed: the writer may still hold it at exit
    return *queue;
}

void WriteAll(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // stderr is closed or broken: the lines go nowhere
        at += (size_t)n;
    }
}

void Writer()
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> held(q.lock);
    for (;;) {
        q.changed.wait(held, [&] { return !q.waiting.empty() || q.dropped > 0; });
        std::string text;
        // The swap leaves the queue empty, so new lines have its full size again while this batch
        // is written.
        text.swap(q.waiting);
        if (q.dropped > 0)
            text += "live: " + std::to_string(q.dropped) + " lines were not written: stderr was not being read\n";
        q.dropped = 0;
        // Set before unlocking: waiting is already empty here, and without the flag LOG_Flush
        // would report success with the batch still unwritten.
        q.writing = true;
        held.unlock();
        WriteAll(text);
        held.lock();
        q.writing = false;
        q.changed.notify_all();
    }
}

}  // namespace

void live::LOG_Line(const std::string& line)
{
    std::string text = "live: " + (line.size() > kLongestLogLine ? line.substr(0, kLongestLogLine) + "..." : line) + "\n";
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> held(q.lock);
    if (!q.started) {
        // Tested and set under the lock, so callers arriving together start one writer between
        // them.
        q.started = true;
        std::thread(Writer).detach();
    }
    if (q.waiting.size() + text.size() > kLogQueueBytes)
        q.dropped++;
    else
        q.waiting += text;
    q.changed.notify_all();
}

bool live::LOG_Flush(double seconds)
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> held(q.lock);
    return q.changed.wait_for(held, std::chrono::duration<double>(seconds),
                              [&] { return q.waiting.empty() && q.dropped == 0 && !q.writing; });
}
