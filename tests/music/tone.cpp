// Test music, made rather than downloaded: a quiet tone with loud clicks at known times,
// encoded to Ogg Vorbis by libvorbis (tools/vorbisout.cpp, as the build's modules are).
//
// usage: fxtone OUT.ogg SECONDS [--rate HZ] [--channels N] [--serial N] [--tone HZ] [--click-ms MS]
//               [--click SECONDS]...
// Every channel carries the same sound; --serial numbers the Ogg stream (1 unless given), so
// that two files one after the other are two streams, chained. A click is a burst of 2 kHz at full scale, starting at its time, 10 ms long unless
// --click-ms says otherwise (a drum's beat is longer); the tone (440 Hz by default, 0 for
// none) is at a quarter of full scale throughout.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "vorbisout.h"

namespace {

[[noreturn]] void Usage(const char* why)
{
    fprintf(stderr, "fxtone: %s (usage: fxtone OUT.ogg SECONDS [--rate HZ] [--channels N] [--serial N] [--tone HZ] "
                    "[--click-ms MS] [--click SECONDS]...)\n", why);
    exit(2);
}

double Number(const char* text, const char* what)
{
    char* end = nullptr;
    const double value = strtod(text, &end);
    if (end == text || *end || !(value >= 0 && value < 1e6))
        Usage((std::string(what) + ": a number, not '" + text + "'").c_str());
    return value;
}

struct Music {
    double seconds = 0, tone = 440, clickSeconds = 0.01;
    long rate = 44100;
    int channels = 2, serial = 1;
    std::vector<double> clicks;
};

float Sample(const Music& m, long i)
{
    const double t = (double)i / m.rate;
    double v = 0.25 * sin(2 * M_PI * m.tone * t);
    for (double c : m.clicks)
        if (t >= c && t < c + m.clickSeconds)
            v = sin(2 * M_PI * 2000 * (t - c));
    return (float)v;
}

bool Encode(const Music& m, FILE* out)
{
    const long total = (long)(m.seconds * m.rate);
    return VORBISOUT_Write(out, m.channels, m.rate, m.serial, [&m, total](long first, long count, float** buffer) {
        const long n = total - first < count ? total - first : count;
        for (long i = 0; i < n; i++)
            for (int c = 0; c < m.channels; c++)
                buffer[c][i] = Sample(m, first + i);
        return n;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && !strcmp(argv[1], "--help")) {
        puts("usage: fxtone OUT.ogg SECONDS [--rate HZ] [--channels N] [--serial N] [--tone HZ] [--click-ms MS] "
             "[--click SECONDS]...");
        return 0;
    }
    if (argc < 3)
        Usage("an output file and a length in seconds");
    Music m;
    m.seconds = Number(argv[2], "SECONDS");
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc)
            Usage((std::string(argv[i]) + " needs a value").c_str());
        if (!strcmp(argv[i], "--rate"))
            m.rate = (long)Number(argv[i + 1], "--rate");
        else if (!strcmp(argv[i], "--channels"))
            m.channels = (int)Number(argv[i + 1], "--channels");
        else if (!strcmp(argv[i], "--serial"))
            m.serial = (int)Number(argv[i + 1], "--serial");
        else if (!strcmp(argv[i], "--tone"))
            m.tone = Number(argv[i + 1], "--tone");
        else if (!strcmp(argv[i], "--click-ms"))
            m.clickSeconds = Number(argv[i + 1], "--click-ms") / 1000.0;
        else if (!strcmp(argv[i], "--click"))
            m.clicks.push_back(Number(argv[i + 1], "--click"));
        else
            Usage((std::string("unknown option ") + argv[i]).c_str());
    }
    const std::string part = std::string(argv[1]) + ".part";
    FILE* out = fopen(part.c_str(), "wb");
    if (!out || !Encode(m, out) || fclose(out) != 0 || rename(part.c_str(), argv[1]) != 0) {
        fprintf(stderr, "fxtone: cannot write %s\n", argv[1]);
        remove(part.c_str());
        return 1;
    }
    return 0;
}
