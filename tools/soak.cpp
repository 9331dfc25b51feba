// PROGRAM-soak [FRAMES]: runs the program for FRAMES frames (default 100000) on the
// headless back-end with the read-out shown, and prints the peak resident memory
// after 1,000 frames and at the end. Nothing may grow per frame.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

}  // namespace

int main(int argc, char** argv)
{
    const long long frames = argc > 1 ? atoll(argv[1]) : 100000;
    if (frames < 1000) {
        fprintf(stderr, "usage: %s [FRAMES >= 1000]\n", argv[0]);
        return 2;
    }
    long early = -1, late = -1;
    headless::SetFrameLimit((uint64_t)frames + 1);
    headless::Script({headless::KeyDown(VK_SPACE)});
    headless::OnPresent([&](uint64_t n) {
        headless::AdvanceClock(16);  // about 60 frames a second, so the read-out measures
        if (n == 1000)
            early = PeakResidentKiB();
        if (n == (uint64_t)frames) {
            late = PeakResidentKiB();
            headless::RequestClose();
        }
    });
    const int code = platform::StartProgram();
    printf("peak resident after %d frames: %ld KiB; after %lld frames: %ld KiB; growth %ld KiB\n", 1000, early,
           frames, late, late - early);
    return code == 0 && early > 0 && late - early <= 64 ? 0 : 1;
}
