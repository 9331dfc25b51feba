// A long video made by several processes of the capture tool side by side, each encoding a
// range of the frames into an unnamed file of its own (the frames are the same whichever
// process makes them: each runs the program from its start on the same schedule); the tool
// then joins the ranges without encoding them again.
#ifndef TOOLS_SEGMENTS_H
#define TOOLS_SEGMENTS_H

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

class Progress;

// What a process making one range is told (--segment FIRST:COUNT:THREADS:TOOL): its frames,
// the encoder's threads, the tool's process (it ends with it); its file and the pipe it
// reports on are descriptors 3 and 4.
struct SegmentRole {
    int64_t first = 0, count = 0;
    int file = -1, report = -1, threads = 0;
};
bool ParseSegmentRole(const char* text, SegmentRole* role);
// Tells the tool how many of its frames are made (the last report: all it made).
void ReportFrames(const SegmentRole& role, int64_t made);

class Segments {
public:
    ~Segments();  // ends every process still running; the files vanish with their descriptors
    // Runs `jobs` processes of this program (argv, with the role added) over `frames` frames,
    // their files in `folder`, and waits for them all; "" or why one failed (it says its own
    // reason on stderr first). Interrupted (SIGINT, SIGTERM, SIGHUP), it ends them first.
    std::string Make(char** argv, int64_t frames, int jobs, const std::string& folder, Progress* progress);
    struct Part {
        int file, report;
        int64_t first, asked, made;
        pid_t pid;
        std::string said;  // of the report's last line, what has come so far
    };
    const std::vector<Part>& Parts() const { return parts_; }

private:
    std::string Start(char** argv, Part* part, int threads, const std::string& folder);
    std::string Wait(Progress* progress, int64_t frames);
    static void Read(Part* part);
    void EndAll();
    std::vector<Part> parts_;
};

#endif
