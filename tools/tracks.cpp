// fxtracks: a tracks file (sync.txt) checked, or shown as a table of rows and values.
//
// usage: fxtracks [--check] [--at SECONDS] FILE
//   --check       say only what is wrong, in one line (FILE:LINE: ...), and exit 1 for it
//   --at SECONDS  the values at that time only
// Without --at: a line for every row that has a key in some track, with its time and every
// track's value there.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tracks.h"

namespace {

const char kUsage[] = "usage: fxtracks [--check] [--at SECONDS] FILE\n";

[[noreturn]] void Usage(const std::string& why)
{
    fprintf(stderr, "fxtracks: %s (%.*s)\n", why.c_str(), (int)strlen(kUsage) - 1, kUsage);
    exit(2);
}

void Line(const TRACKS_Set& set, double row, bool fractional)
{
    printf(fractional ? "%10.2f %9.3f" : "%10.0f %9.3f", row, row * 60.0 / set.bpm / set.rowsPerBeat);
    for (const TRACKS_Track& track : set.tracks)
        printf("  %*.3f", (int)std::max<size_t>(track.name.size(), 8), TRACKS_Value(track, row));
    printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = false;
    double at = -1;
    std::string file;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            printf("%sChecks a tracks file, or shows it as a table of rows and values:\n"
                   "  --check       say only what is wrong, in one line (FILE:LINE: ...)\n"
                   "  --at SECONDS  the values at that time only\n", kUsage);
            return 0;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--at") {
            if (i + 1 >= argc || !TRACKS_Number(argv[++i], &at) || !(at >= 0 && at <= 1e7))
                Usage("--at: seconds from 0, a decimal number such as 12.5");
        } else if (arg.size() > 1 && arg[0] == '-') {
            Usage(arg + ": unknown option");
        } else if (!file.empty()) {
            Usage(arg + ": one FILE only");
        } else {
            file = arg;
        }
    }
    if (file.empty())
        Usage("FILE: missing");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    TRACKS_Set set;
    const std::string why = TRACKS_Parse(text.str(), file, &set);
    if (!why.empty()) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    if (check)
        return 0;
    printf("%10s %9s", "row", "seconds");
    for (const TRACKS_Track& track : set.tracks)
        printf("  %*s", (int)std::max<size_t>(track.name.size(), 8), track.name.c_str());
    printf("\n");
    if (at >= 0) {
        Line(set, TRACKS_Row(set, at), true);
        return 0;
    }
    std::set<int32_t> rows;
    for (const TRACKS_Track& track : set.tracks)
        for (const TRACKS_Key& key : track.keys)
            rows.insert(key.row);
    for (int32_t row : rows)
        Line(set, row, false);
    return 0;
}
