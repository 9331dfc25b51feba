// Progress of a long run, in the form build tools use: on a terminal one line that
// updates (done of total, the rate, the time left); into a file or a pipe a plain line
// every 10 s. Nothing for a run that ends within its first 2 s.
#ifndef TOOLS_PROGRESS_H
#define TOOLS_PROGRESS_H

#include <stdint.h>

#include <string>

class Progress {
public:
    // Lines start with who ("tvscene-capture"); units name what is counted ("frames").
    Progress(std::string who, std::string units);
    ~Progress();
    void Show(int64_t done, int64_t total);
    // The line for a moment: "frame 120 of 3600 (3 %), 61.2 frames/s, 57 s left".
    static std::string Line(const std::string& units, int64_t done, int64_t total, double seconds);

private:
    std::string who_, units_;
    bool terminal_, shown_ = false, ended_ = false;
    double start_, last_ = 0;
};

#endif
