// A test module, made rather than downloaded: a four-channel MOD ("M.K.") with one sample, a
// kick (a short decaying square wave), struck on channel 0 every 4 rows.
//
// usage: fxmod OUT.mod [--jump-back | --long]
//
//   order 0, pattern 0: 64 rows at speed 6, tempo 125: 0.12 s a row
//   order 1, pattern 1: rows 0 to 15 as before; row 16 sets tempo 150 (F96): 0.1 s a row;
//                       row 31 breaks to the next order (D00)
//   order 2, pattern 0: again, at tempo 150, to the song's end
//
// Channel 1 strikes the kick once, at order 1 row 8; channel 2 at pattern 0's row 8, delayed 3
// ticks (ED3); channel 3 strikes none. With
// --jump-back, row 31 jumps back to order 0 (B00) instead: a player's first pass ends there.
// --long: 30 orders at the slowest speed and tempo (31, 32: 2.4 s a row), 77 minutes.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const int kRows = 64, kChannels = 4;
const int kPeriod = 428;  // C-2

struct Cell {
    int sample = 0, period = 0, effect = 0, parameter = 0;
};

using Pattern = std::vector<Cell>;  // row * kChannels + channel

void Put16(std::string* out, int value)
{
    out->push_back((char)(value >> 8));
    out->push_back((char)(value & 0xFF));
}

void PutCell(std::string* out, const Cell& c)
{
    out->push_back((char)((c.sample & 0xF0) | (c.period >> 8)));
    out->push_back((char)(c.period & 0xFF));
    out->push_back((char)(((c.sample & 0x0F) << 4) | c.effect));
    out->push_back((char)c.parameter);
}

Pattern Kicks()
{
    Pattern p((size_t)(kRows * kChannels));
    for (int row = 0; row < kRows; row += 4)
        p[(size_t)(row * kChannels)] = {1, kPeriod, 0, 0};
    return p;
}

enum Kind { kKicks, kJumpBack, kLong };

std::string Module(Kind kind)
{
    const int sampleBytes = 1600;
    std::string out(20, '\0');
    memcpy(&out[0], "fxhost test kicks", 17);
    for (int s = 0; s < 31; s++) {
        std::string header(22, '\0');
        if (s == 0)
            memcpy(&header[0], "kick", 4);
        out += header;
        Put16(&out, s == 0 ? sampleBytes / 2 : 0);  // length in words
        out.push_back(0);                            // finetune
        out.push_back((char)(s == 0 ? 64 : 0));      // volume
        Put16(&out, 0);                              // loop start
        Put16(&out, 1);                              // loop length: none
    }
    const int orders[] = {0, 1, 0};
    const int count = kind == kLong ? 30 : 3;
    out.push_back((char)count);
    out.push_back(127);
    std::string table(128, '\0');
    for (int i = 0; i < count; i++)
        table[(size_t)i] = (char)(kind == kLong ? 0 : orders[i]);
    out += table;
    out += "M.K.";

    Pattern first = Kicks(), second = Kicks();
    first[(size_t)(8 * kChannels + 2)] = {1, kPeriod, 0xE, 0xD3};
    if (kind == kLong) {
        first[1] = {0, 0, 0xF, 31};
        first[2] = {0, 0, 0xF, 32};
    }
    second[(size_t)(8 * kChannels + 1)] = {1, kPeriod, 0, 0};
    second[(size_t)(16 * kChannels + 2)] = {0, 0, 0xF, 150};
    second[(size_t)(31 * kChannels + 3)] = {0, 0, kind == kJumpBack ? 0xB : 0xD, 0};
    for (const Pattern* p : {&first, &second})
        for (const Cell& c : *p)
            PutCell(&out, c);
    for (int i = 0; i < sampleBytes; i++) {
        const double fade = 1.0 - (double)i / sampleBytes;
        out.push_back((char)(((i / 8) % 2 ? 120 : -120) * fade));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: fxmod OUT.mod [--jump-back | --long]";
    if (argc == 2 && !strcmp(argv[1], "--help")) {
        puts(usage);
        return 0;
    }
    const char* const options[] = {"", "--jump-back", "--long"};
    int kind = argc == 2 ? kKicks : -1;
    for (int k = 1; k < 3 && argc == 3; k++)
        kind = strcmp(argv[2], options[k]) ? kind : k;
    if (kind < 0) {
        fprintf(stderr, "fxmod: %s\n", usage);
        return 2;
    }
    const std::string bytes = Module((Kind)kind), part = std::string(argv[1]) + ".part";
    FILE* out = fopen(part.c_str(), "wb");
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0 ||
        rename(part.c_str(), argv[1]) != 0) {
        fprintf(stderr, "fxmod: cannot write %s\n", argv[1]);
        remove(part.c_str());
        return 1;
    }
    return 0;
}
