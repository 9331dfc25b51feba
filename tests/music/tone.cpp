// Test music, made rather than downloaded: a quiet tone with loud clicks at known times,
// encoded to Ogg Vorbis by libvorbis.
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
#include <vorbis/vorbisenc.h>

#include <string>
#include <vector>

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

// Writes every page the stream has ready (all of them at the end).
bool Flush(ogg_stream_state* stream, FILE* out, bool all)
{
    ogg_page page;
    while (all ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page))
        if (fwrite(page.header, 1, page.header_len, out) != (size_t)page.header_len ||
            fwrite(page.body, 1, page.body_len, out) != (size_t)page.body_len)
            return false;
    return true;
}

bool Encode(const Music& m, FILE* out)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, m.channels, m.rate, 0.6f) != 0)
        return false;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, m.serial);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    bool ok = Flush(&stream, out, true);

    const long total = (long)(m.seconds * m.rate);
    for (long done = 0; ok;) {
        const long n = total - done < 1024 ? total - done : 1024;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, (int)n);
            for (long i = 0; i < n; i++)
                for (int c = 0; c < m.channels; c++)
                    buffer[c][i] = Sample(m, done + i);
        }
        vorbis_analysis_wrote(&dsp, (int)n);
        done += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                ok = ok && Flush(&stream, out, false);
            }
        }
        if (n == 0)
            break;
    }
    ok = ok && Flush(&stream, out, true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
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
