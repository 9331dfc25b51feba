// The music's check as fx_add_program and fxhost new make it (cmake -P check-music.cmake): a
// file the program would play wrongly or not at all is refused in one line that says why and
// the way on; a file it plays passes.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Where this build's files are (made by the build).
extern const char FX_TONE[];
extern const char FX_CMAKE[];
extern const char FX_CHECK_MUSIC[];
extern const char FX_TEST_MODULE[];
extern const char FX_MOD_WRITER[];

namespace {

const std::string kFolder = testing::TempDir() + "music_check/";

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Made by the tests' encoder: SECONDS [options].
std::string Tone(const std::string& name, const std::string& arguments)
{
    const std::string path = kFolder + name;
    EXPECT_EQ(system((std::string(FX_TONE) + " " + path + " " + arguments).c_str()), 0) << arguments;
    return path;
}

// An Ogg page's checksum (polynomial 0x04C11DB7, no reflection, over the page with its own
// field zero), so that an edited page is damaged only where the edit says.
uint32_t PageCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); i++) {
        crc ^= (uint32_t)(uint8_t)(i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The size of the Ogg page at `at`: its header, its segment table and the segments.
size_t PageSize(const std::string& file, size_t at)
{
    const size_t segments = (uint8_t)file[at + 26];
    size_t size = 27 + segments;
    for (size_t s = 0; s < segments; s++)
        size += (uint8_t)file[at + 27 + s];
    return size;
}

// The file with page `index` changed by edit (given the page) and its checksum made again.
std::string EditPage(const std::string& from, const std::string& name, size_t index, void (*edit)(std::string*))
{
    std::string file = Read(from);
    size_t at = 0;
    for (size_t i = 0; i < index; i++)
        at += PageSize(file, at);
    const size_t size = PageSize(file, at);
    std::string page = file.substr(at, size);
    edit(&page);
    const uint32_t crc = PageCrc(page);
    for (int b = 0; b < 4; b++)
        page[22 + b] = (char)(crc >> (8 * b));
    file.replace(at, size, page);
    const std::string path = kFolder + name;
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

// The identification header's rate (the first page's packet: "\1vorbis", version, channels).
template <uint32_t kRate>
void SetRate(std::string* page)
{
    const size_t rate = 27 + (uint8_t)(*page)[26] + 12;
    for (int b = 0; b < 4; b++)
        (*page)[rate + b] = (char)(kRate >> (8 * b));
}

// The setup header's codebooks scrambled (the second page's end).
void ScrambleSetup(std::string* page)
{
    for (size_t i = page->size() - 200; i < page->size() - 100; i++)
        (*page)[i] ^= 0x5A;
}

// What the check says, and its exit status.
std::string Check(const std::string& file, int* status)
{
    const std::string said = kFolder + "said.txt";
    const std::string command = "XDG_CACHE_HOME=" + kFolder + "cache " + FX_CMAKE + " -DFILE=" + file + " -P " +
                                FX_CHECK_MUSIC + " 2>" + said;
    *status = WEXITSTATUS(system(command.c_str()));
    std::string text = Read(said);
    // CMake's frame around the message: its first line and the line break before the end.
    const size_t colon = text.find("music: MUSIC ");
    return colon == std::string::npos ? text : text.substr(colon, text.find('\n', colon) - colon);
}

TEST(MusicCheck, WhatTheProgramWouldNotPlayIsRefusedInOneLine)
{
    ASSERT_EQ(system(("rm -rf " + kFolder + " && mkdir -p " + kFolder).c_str()), 0);
    const std::string good = Tone("good.ogg", "2 --click 1");
    const std::string second = Tone("second.ogg", "1 --serial 2");
    const std::string chained = kFolder + "chained.ogg";
    std::ofstream(chained, std::ios::binary) << Read(good) << Read(second);
    const std::string module = kFolder + "kicks.mod", damaged = kFolder + "damaged.mod";
    std::ofstream(module, std::ios::binary) << Read(FX_TEST_MODULE);
    std::ofstream(damaged, std::ios::binary) << Read(FX_TEST_MODULE).substr(0, 1080);  // its patterns cut off
    const std::string long_ = kFolder + "long.mod";
    EXPECT_EQ(system((std::string(FX_MOD_WRITER) + " " + long_ + " --long").c_str()), 0);
    const std::string rates = "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200 or 96000 Hz";
    const struct {
        const char* what;
        std::string file;
        std::string said;  // after "music: MUSIC FILE: "; "" for a file that passes
    } cases[] = {
        {"stereo at 44100 Hz", good, ""},
        {"mono at 22050 Hz", Tone("mono.ogg", "1 --channels 1 --rate 22050"), ""},
        {"3 channels", Tone("three.ogg", "1 --channels 3"),
         "3 channels, and the program plays mono or stereo: 'fxhost music FILE' converts it to stereo"},
        {"17 channels, more than the decoder opens", Tone("seventeen.ogg", "1 --channels 17"),
         "17 channels, and the program plays mono or stereo: 'fxhost music FILE' converts it to stereo"},
        {"255 channels", Tone("many.ogg", "0.5 --channels 255"),
         "255 channels, and the program plays mono or stereo: 'fxhost music FILE' converts it to stereo"},
        {"37000 Hz", Tone("odd.ogg", "1 --rate 37000"),
         "at 37000 Hz, which a video cannot carry: the music is at " + rates +
             " ('fxhost music FILE' converts it to 48000 Hz)"},
        {"0 Hz", EditPage(good, "zero.ogg", 0, SetRate<0>),
         "at 0 Hz, which a video cannot carry: the music is at " + rates + " ('fxhost music FILE' converts it to 48000 Hz)"},
        {"1 Hz", EditPage(good, "one.ogg", 0, SetRate<1>),
         "at 1 Hz, which a video cannot carry: the music is at " + rates + " ('fxhost music FILE' converts it to 48000 Hz)"},
        {"4294967295 Hz, said as it is", EditPage(good, "most.ogg", 0, SetRate<4294967295u>),
         "at 4294967295 Hz, which a video cannot carry: the music is at " + rates +
             " ('fxhost music FILE' converts it to 48000 Hz)"},
        {"a damaged setup header", EditPage(good, "setup.ogg", 1, ScrambleSetup),
         "the decoder cannot read its headers (a damaged file, its error 20): 'fxhost music FILE' converts it again"},
        {"a tracker module", module, ""},
        {"a module whose patterns are cut off", damaged, "libopenmpt cannot read it (error loading file)"},
        {"a module of 77 minutes", long_, "the song plays for 77 minutes; the music may be at most an hour"},
        {"two streams one after another", chained,
         "holds 2 streams one after another, and the program would play the first alone: 'fxhost music FILE' joins "
         "them in one"},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string said = Check(c.file, &status);
        if (c.said.empty()) {
            EXPECT_EQ(status, 0) << c.what << ": " << said;
        } else {
            EXPECT_NE(status, 0) << c.what;
            EXPECT_EQ(said, "music: MUSIC " + c.file + ": " + c.said) << c.what;
        }
    }
}

}  // namespace
