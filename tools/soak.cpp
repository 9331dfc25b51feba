// PROGRAM-soak [FRAMES]: runs the program for FRAMES frames (default 100000) on the
// headless back-end with the read-out shown, and prints the peak resident memory
// after 1,000 frames and at the end. Nothing may grow per frame.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "crash.h"
#include "headless.h"

namespace {

long PeakResidentKiB()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, nullptr, 10);
    fclose(status);
    return kib;
}

// Each frame moves the virtual clock on by 16 ms. The host's frame time is an unsigned
// 32-bit count of milliseconds, so a run is kept inside one turn of that clock.
const uint64_t kMaxFrames = UINT32_MAX / 16;

// FRAMES: plain decimal digits, from 1000 (the early reading) to kMaxFrames.
bool ParseFrames(const char* text, uint64_t* frames)
{
    uint64_t n = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + (uint64_t)(*p - '0');
        if (n > kMaxFrames)
            return false;
    }
    *frames = n;
    return n >= 1000;
}

}  // namespace

int main(int argc, char** argv)
{
    CRASH_Catch(CRASH_ReportAndExit);
    uint64_t frames = 100000;
    if (argc > 1 && strcmp(argv[1], "--help") == 0) {
        printf("usage: %s [FRAMES]\nRuns the program for FRAMES frames (default 100000, at most %llu) on a "
               "virtual clock with the read-out shown, and prints its peak resident memory after 1,000 frames "
               "and at the end; exits 1 if it grew.\n",
               argv[0], (unsigned long long)kMaxFrames);
        return 0;
    }
    if (argc > 2 || (argc == 2 && !ParseFrames(argv[1], &frames))) {
        fprintf(stderr, "%s: FRAMES is a whole number from 1000 to %llu, got '%s' (usage: %s [FRAMES])\n",
                argv[0], (unsigned long long)kMaxFrames, argc > 2 ? argv[2] : argv[1], argv[0]);
        return 2;
    }
    long early = -1, late = -1;
    headless::SetFrameLimit(frames + 1);
    headless::Script({headless::KeyDown(backend::Key::Space)});
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);  // about 60 frames a second, so the read-out measures
        if (n == 1000)
            early = PeakResidentKiB();
        if (n == frames) {
            late = PeakResidentKiB();
            headless::RequestClose();
        }
    });
    const int code = platform::StartProgram();
    printf("peak resident after %d frames: %ld KiB; after %llu frames: %ld KiB; growth %ld KiB\n", 1000, early,
           (unsigned long long)frames, late, late - early);
    return code == 0 && early > 0 && late - early <= 64 ? 0 : 1;
}
