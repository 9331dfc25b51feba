// fxmusiccheck: whether a music file plays as the program will play it, read by the
// program's own decoder: one stream, mono or stereo, at a rate a video carries, decoded
// whole and sought in. Said in one line on stderr (exit 1) when it does not.
//
// usage: fxmusiccheck FILE
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

namespace {

const char kConvert[] = "'fxhost music FILE' converts it";
const unsigned kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};

int said = STDERR_FILENO;  // stderr, kept while the decoder's own assertions are sent nowhere

[[noreturn]] void Refuse(const std::string& why)
{
    const std::string line = why + "\n";
    if (write(said, line.data(), line.size()) < 0) {
    }
    _exit(1);
}

// The decoder asserts on some damaged files (a seek into a broken page): that is a refusal too.
void DecoderFailed(int)
{
    static const char line[] = "the decoder fails on it (a damaged file): 'fxhost music FILE' converts it again\n";
    if (write(said, line, sizeof line - 1) < 0) {
    }
    _exit(1);
}

// The streams that start in the file, page by page: more than one is a chained file, which
// the decoder would play only the first of. -1 where the pages do not follow one another.
int StreamsIn(const std::vector<unsigned char>& file)
{
    int streams = 0;
    size_t at = 0;
    while (at < file.size()) {
        if (file.size() - at < 27 || memcmp(&file[at], "OggS", 4) != 0)
            return -1;
        const size_t segments = file[at + 26];
        if (file.size() - at < 27 + segments)
            return -1;
        size_t page = 27 + segments;
        for (size_t i = 0; i < segments; i++)
            page += file[at + 27 + i];
        if (file[at + 5] & 2)  // the first page of a stream
            streams++;
        at += page;
    }
    return at == file.size() ? streams : -1;
}

std::string RateList()
{
    std::string list;
    for (unsigned rate : kRates)
        list += (list.empty() ? "" : rate == 96000 ? " or " : ", ") + std::to_string(rate);
    return list;
}

// The channels and the rate, from the identification header that opens the first page
// ("\1vorbis", a version, the channels in a byte, the rate in four, least significant first),
// read before the decoder, which refuses more than 16 channels without saying so.
void CheckFormat(const std::vector<unsigned char>& file)
{
    const size_t packet = 27 + (size_t)file[26];
    if (file.size() < packet + 16 || memcmp(&file[packet], "\1vorbis", 7) != 0)
        Refuse("no Vorbis header opens it: " + std::string(kConvert));
    const unsigned channels = file[packet + 11];
    const uint32_t rate = (uint32_t)file[packet + 12] | (uint32_t)file[packet + 13] << 8 |
                          (uint32_t)file[packet + 14] << 16 | (uint32_t)file[packet + 15] << 24;
    if (channels < 1 || channels > 2)
        Refuse(std::to_string(channels) + " channels, and the program plays mono or stereo: " + kConvert + " to stereo");
    for (unsigned known : kRates)
        if (rate == known)
            return;
    Refuse("at " + std::to_string(rate) + " Hz, which a video cannot carry: the music is at " + RateList() + " Hz (" +
           kConvert + " to 48000 Hz)");
}

// Every sample decoded, then seeks to the middle, near the end and back to the start.
void CheckDecoding(stb_vorbis* stream, unsigned rate)
{
    const unsigned length = stb_vorbis_stream_length_in_samples(stream);
    short frames[4096 * 2];
    unsigned decoded = 0;
    for (int got; (got = stb_vorbis_get_samples_short_interleaved(stream, 2, frames, 4096 * 2)) > 0;)
        decoded += (unsigned)got;
    const int error = stb_vorbis_get_error(stream);
    if (length == 0 || (error != VORBIS__no_error && error != VORBIS_need_more_data) || decoded + 4096 < length) {
        char at[32];
        snprintf(at, sizeof at, "%.2f", (double)decoded / rate);
        Refuse("damaged at " + std::string(at) + " s, where the decoder stops (its error " + std::to_string(error) +
               "): " + kConvert + " again");
    }
    for (unsigned to : {length / 2, length > 1 ? length - 1 : 0, 0u})
        if (!stb_vorbis_seek(stream, to) || stb_vorbis_get_samples_short_interleaved(stream, 2, frames, 64) < 0)
            Refuse("the decoder cannot seek in it (a damaged file): " + std::string(kConvert) + " again");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: fxmusiccheck FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? (std::streamoff)in.tellg() : -1;
    std::vector<unsigned char> file(size > 0 ? (size_t)size : 0);
    if (size <= 0 || !in.seekg(0) || !in.read((char*)file.data(), size))
        Refuse("cannot be read");
    if (file.size() > (1u << 30))
        Refuse("larger than 1 GB, more than a program carries");
    const int streams = StreamsIn(file);
    if (streams < 0)
        Refuse("its Ogg pages do not follow one another (a damaged file): " + std::string(kConvert) + " again");
    if (streams > 1)
        Refuse("holds " + std::to_string(streams) + " streams one after another, and the program would play the "
               "first alone: 'fxhost music FILE' joins them in one");
    CheckFormat(file);
    said = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDERR_FILENO);
    signal(SIGABRT, DecoderFailed);
    signal(SIGSEGV, DecoderFailed);
    int error = 0;
    stb_vorbis* stream = stb_vorbis_open_memory(file.data(), (int)file.size(), &error, nullptr);
    if (!stream)
        Refuse("the decoder cannot read its headers (a damaged file, its error " + std::to_string(error) + "): " +
               kConvert + " again");
    CheckDecoding(stream, stb_vorbis_get_info(stream).sample_rate);
    stb_vorbis_close(stream);
    return 0;
}
