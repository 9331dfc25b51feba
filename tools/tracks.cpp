// fxtracks: a tracks file (sync.txt) checked, or shown as a table of rows and values.
//
// usage: fxtracks [--check] [--at SECONDS] [--rows OUT.rows] FILE
//   --check       say only what is wrong, in one line (FILE:LINE: ...), and exit 1 for it
//   --at SECONDS  the values at that time only
//   --rows FILE   the module's rows as the build rendered them, for a file keyed on them
//                 (rows module): each row's time, and its order and pattern row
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

const char kUsage[] = "usage: fxtracks [--check] [--at SECONDS] [--rows OUT.rows] FILE\n";

[[noreturn]] void Usage(const std::string& why)
{
    fprintf(stderr, "fxtracks: %s (%.*s)\n", why.c_str(), (int)strlen(kUsage) - 1, kUsage);
    exit(2);
}

// A key's row's time: on the module's rows, where the row starts as played (unknown, "-",
// without them).
double TimeOfRow(const TRACKS_Set& set, int32_t row)
{
    if (set.moduleRows)
        return TRACKS_ModuleOf(set) ? TRACKS_TimeOf(set, row) : -1.0;
    return row * 60.0 / set.bpm / set.rowsPerBeat;
}

void Line(const TRACKS_Set& set, double row, double seconds, bool fractional)
{
    printf(fractional ? "%10.2f" : "%10.0f", row);
    if (set.moduleRows)
        printf(" %7s", TRACKS_PlaceOf(set, (int64_t)floor(row)).c_str());
    if (seconds < 0)
        printf(" %9s", "-");
    else
        printf(" %9.3f", seconds);
    for (const TRACKS_Track& track : set.tracks)
        printf("  %*.3f", (int)std::max<size_t>(track.name.size(), 8), TRACKS_Value(track, row));
    printf("\n");
}

bool Read(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    *text = read.str();
    return (bool)in;
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = false;
    double at = -1;
    std::string file, rowsFile;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            printf("%sChecks a tracks file, or shows it as a table of rows and values:\n"
                   "  --check       say only what is wrong, in one line (FILE:LINE: ...)\n"
                   "  --at SECONDS  the values at that time only\n"
                   "  --rows FILE   the module's rows as the build rendered them (rows module)\n", kUsage);
            return 0;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--at") {
            if (i + 1 >= argc || !TRACKS_Number(argv[++i], &at) || !(at >= 0 && at <= 1e7))
                Usage("--at: seconds from 0, a decimal number such as 12.5");
        } else if (arg == "--rows") {
            if (i + 1 >= argc)
                Usage("--rows: the module's rows file");
            rowsFile = argv[++i];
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
    std::string text;
    if (!Read(file, &text)) {
        fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return 1;
    }
    TRACKS_Set set;
    const std::string why = TRACKS_Parse(text, file, &set);
    if (!why.empty()) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    if (check)
        return 0;
    if (set.moduleRows && !rowsFile.empty()) {
        TRACKS_ModuleRows rows;
        if (!Read(rowsFile, &text) || !TRACKS_ReadModuleRows(text, &rows)) {
            fprintf(stderr, "%s: not the module's rows as the build renders them (build the program again)\n",
                    rowsFile.c_str());
            return 1;
        }
        set.module = std::make_shared<TRACKS_ModuleRows>(rows);
    }
    printf("%10s", "row");
    if (set.moduleRows)
        printf(" %7s", "order");
    printf(" %9s", "seconds");
    for (const TRACKS_Track& track : set.tracks)
        printf("  %*s", (int)std::max<size_t>(track.name.size(), 8), track.name.c_str());
    printf("\n");
    if (at >= 0) {
        Line(set, TRACKS_Row(set, at), at, true);
        return 0;
    }
    std::set<int32_t> rows;
    for (const TRACKS_Track& track : set.tracks)
        for (const TRACKS_Key& key : track.keys)
            rows.insert(key.row);
    for (int32_t row : rows)
        Line(set, row, TimeOfRow(set, row), false);
    return 0;
}
