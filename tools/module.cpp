// fxmodule: a tracker module made into a program's music at configure time, by libopenmpt.
//
// usage: fxmodule SONG OUT      renders SONG once into OUT.ogg (Ogg Vorbis, 48 kHz stereo,
//                               the same bytes every time), OUT.rows (its rows and notes as
//                               text, for the tools, instruments too) and OUT.cpp (the
//                               rows and the notes' times, for the program)
//        fxmodule --probe SONG  exits 0 when SONG is a module libopenmpt reads (by its
//                               header, or by its extension), 1 when it is not
//        fxmodule --check SONG  renders nothing: what would stop the rendering, said
//
// A row's time is where it starts as played: the module's own speed and tempo changes,
// pattern breaks and jumps. The song ends where a player's first pass ends: a jump back to an
// order already played ends it, and that is said on stdout. A note is a row's note on a
// channel, at the row's time (and its note delay's ticks), with its instrument (the channel's
// last one when the row names none). What is wrong is said in one line on stderr (exit 1);
// the caller names the file.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "vorbisout.h"

namespace {

const int32_t kRate = 48000;
// Rows are looked for every few frames: a row starts no more than this many frames (0.15 ms)
// after the time it is given.
const int32_t kStep = 8;
const double kLongest = 3600.0;

struct Row {
    int64_t frame;
    int32_t order, row;
};

struct Note {
    int32_t channel;
    int64_t frame;
    int32_t instrument;
};

struct Song {
    int64_t length = 0;  // frames, as libopenmpt measures the first pass
    std::vector<Row> rows;
    std::vector<Note> notes;
    int64_t end = 0;
    int32_t channels = 0;
    int32_t highlight = 4;
    std::string delayEffect;  // the effect whose Dx delays a note x ticks: E (MOD, XM), S (S3M, IT)
    std::string jumpsBack;    // what is said when the song ends at a jump back
};

std::string g_part;  // the music being written, removed when it is not finished

[[noreturn]] void Fail(const std::string& why)
{
    if (!g_part.empty())
        remove(g_part.c_str());
    fprintf(stderr, "%s\n", why.c_str());
    exit(1);
}

std::vector<char> Bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot be read");
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Extension(const std::string& path)
{
    const size_t dot = path.find_last_of("./");
    return dot == std::string::npos || path[dot] != '.' ? "" : path.substr(dot + 1);
}

bool IsModule(const char* path)
{
    const std::vector<char> bytes = Bytes(path);
    return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, (const uint8_t*)bytes.data(), bytes.size(),
                                      bytes.size()) == openmpt::probe_file_header_result_success ||
           openmpt::is_extension_supported2(Extension(path));
}

// IT and MPTM files name their row highlight (rows a beat) in the header; the others keep
// the trackers' usual 4.
int32_t Highlight(const std::vector<char>& bytes)
{
    if (bytes.size() > 0x1F && memcmp(bytes.data(), "IMPM", 4) == 0 && bytes[0x1E] > 0)
        return (uint8_t)bytes[0x1E];
    return 4;
}

std::string Clock(int64_t frame)
{
    char text[32];
    const double seconds = (double)frame / kRate;
    snprintf(text, sizeof text, "%d:%04.1f", (int)(seconds / 60), seconds - 60 * (int)(seconds / 60));
    return text;
}

// After 2 s of rendering, how far it is, a line every 5 s (the configure shows them).
void Progress(int64_t frame, int64_t length)
{
    using Steady = std::chrono::steady_clock;
    static Steady::time_point next = Steady::now() + std::chrono::seconds(2);
    if (Steady::now() < next || length <= 0)
        return;
    next = Steady::now() + std::chrono::seconds(5);
    printf("fxmodule: rendering the module: %d %% (%s of %s)\n", (int)(100 * frame / length), Clock(frame).c_str(),
           Clock(length).c_str());
    fflush(stdout);
}

// The frames a note waits in its row: a note delay (E or S with Dx) holds it x ticks, at the
// row's speed and tempo; -1 for a delay of the whole row or more, which never plays it.
int64_t NoteDelay(openmpt::module& mod, const Song& song, int32_t pattern, int32_t row, int32_t channel)
{
    if (song.delayEffect.empty() ||
        mod.format_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_effect) != song.delayEffect)
        return 0;
    const int32_t parameter = mod.get_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_parameter);
    const int32_t ticks = (parameter >> 4) == 0xD ? parameter & 0xF : 0;
    if (ticks >= mod.get_current_speed())
        return -1;
    return (int64_t)ticks * (int64_t)(kRate * 2.5 / mod.get_current_tempo() + 0.5);
}

// A row begun: its place, and its notes. Past the first pass the player has gone back to
// the song's restart to play out what still sounds: those rows are not the song's.
void Begin(openmpt::module& mod, int64_t frame, Song* song, std::vector<int32_t>* instruments)
{
    if (frame >= song->length) {
        song->end = song->end ? song->end : frame;
        return;
    }
    const int32_t order = mod.get_current_order(), row = mod.get_current_row();
    const int32_t pattern = mod.get_current_pattern();
    song->rows.push_back({frame, order, row});
    for (int32_t c = 0; c < song->channels; c++) {
        const int32_t note = mod.get_pattern_row_channel_command(pattern, row, c, openmpt::module::command_note);
        const int32_t instrument =
            mod.get_pattern_row_channel_command(pattern, row, c, openmpt::module::command_instrument);
        if (instrument)
            (*instruments)[c] = instrument;
        const int64_t delay = note >= 1 && note <= 120 ? NoteDelay(mod, *song, pattern, row, c) : -1;
        if (delay >= 0)  // a note (not a note-off, cut or fade) that plays
            song->notes.push_back({c, frame + delay, (*instruments)[c]});
    }
}

// A jump (B) in the last row to an order at or before it is where a player's first pass ends.
void SayJumpBack(openmpt::module& mod, Song* song)
{
    if (song->rows.empty())
        return;
    const Row& last = song->rows.back();
    const int32_t pattern = mod.get_order_pattern(last.order);
    for (int32_t c = 0; c < song->channels; c++) {
        if (mod.format_pattern_row_channel_command(pattern, last.row, c, openmpt::module::command_effect) != "B")
            continue;
        const int32_t to = mod.get_pattern_row_channel_command(pattern, last.row, c, openmpt::module::command_parameter);
        if (to <= last.order)
            song->jumpsBack = "order " + std::to_string(last.order) + " row " + std::to_string(last.row) +
                              " jumps back to order " + std::to_string(to) + ": the music ends there, at " +
                              Clock(song->end) + ", where a player's first pass ends";
    }
}

// The module as libopenmpt reads it, or what stops it in one line: unreadable, silent, or
// longer than an hour.
std::unique_ptr<openmpt::module> Open(const std::vector<char>& bytes)
{
    std::ostringstream log;  // libopenmpt's own lines stay off the user's stderr
    std::unique_ptr<openmpt::module> mod;
    try {
        mod = std::make_unique<openmpt::module>(bytes, log);
    } catch (const std::exception& e) {
        std::string why = e.what();
        Fail("libopenmpt cannot read it (" + (why.empty() ? std::string("no reason given") : why) + ")");
    }
    const double seconds = mod->get_duration_seconds();
    if (seconds > kLongest)
        Fail("the song plays for " + std::to_string((int)(seconds / 60)) +
             " minutes; the music may be at most an hour");
    if (!(seconds > 0))
        Fail("the song has no rows to play");
    return mod;
}

void Render(const std::vector<char>& bytes, const std::string& ogg, Song* song)
{
    const std::unique_ptr<openmpt::module> mod = Open(bytes);
    const double seconds = mod->get_duration_seconds();
    song->length = (int64_t)(seconds * kRate);
    song->channels = mod->get_num_channels();
    song->highlight = Highlight(bytes);
    const std::string type = mod->get_metadata("type");
    song->delayEffect = type == "mod" || type == "xm" ? "E" : type == "s3m" || type == "it" || type == "mptm" ? "S" : "";
    std::vector<int32_t> instruments((size_t)song->channels, 0);

    FILE* out = fopen(ogg.c_str(), "wb");
    g_part = ogg;
    if (!out)
        Fail("cannot write " + ogg);
    int32_t place = -1;  // order and row of the row being played
    std::vector<float> frames(2 * kStep);
    const bool wrote = VORBISOUT_Write(out, 2, kRate, 1, [&](long first, long count, float** buffer) {
        long done = 0;
        while (done < count) {
            const long want = count - done < kStep ? count - done : kStep;
            const long got = (long)mod->read_interleaved_stereo(kRate, (size_t)want, frames.data());
            const int32_t now = mod->get_current_order() * 65536 + mod->get_current_row();
            if (got > 0 && now != place) {
                place = now;
                Begin(*mod, first + done, song, &instruments);
            }
            for (long i = 0; i < got; i++) {
                buffer[0][done + i] = frames[2 * i];
                buffer[1][done + i] = frames[2 * i + 1];
            }
            done += got;
            if (got < want)
                break;
        }
        if (done < count && !song->end)
            song->end = first + done;
        Progress(first + done, song->length);
        return done;
    });
    if (fclose(out) != 0 || !wrote)
        Fail("cannot write " + ogg);
    SayJumpBack(*mod, song);
    if (song->rows.empty() || song->end == 0)
        Fail("the song has no rows to play");
    if (song->end > (int64_t)(kLongest * kRate))
        Fail("the song plays for more than an hour; the music may be at most an hour");
}

std::string RowsText(const Song& song)
{
    std::string text = "rate " + std::to_string(kRate) + "\nchannels " + std::to_string(song.channels) +
                       "\nhighlight " + std::to_string(song.highlight) + "\n";
    for (const Row& r : song.rows)
        text += "row " + std::to_string(r.frame) + " " + std::to_string(r.order) + " " + std::to_string(r.row) + "\n";
    text += "end " + std::to_string(song.end) + "\n";
    for (const Note& n : song.notes)
        text += "note " + std::to_string(n.channel) + " " + std::to_string(n.frame) + " " +
                std::to_string(n.instrument) + "\n";
    return text;
}

// A C array's values, a few a line; a zero for an empty one (C++ has no empty arrays).
template <typename T, typename Get>
std::string Values(const std::vector<T>& items, Get get)
{
    std::string text;
    for (size_t i = 0; i < items.size(); i++)
        text += std::to_string(get(items[i])) + (i % 12 == 11 ? ",\n    " : ", ");
    return items.empty() ? "0" : text;
}

std::string SourceText(const Song& song, const std::string& name)
{
    std::vector<int32_t> firstNote((size_t)song.channels + 1, 0);
    for (const Note& n : song.notes)
        firstNote[(size_t)n.channel + 1]++;
    for (size_t c = 1; c < firstNote.size(); c++)
        firstNote[c] += firstNote[c - 1];
    std::vector<Note> byChannel(song.notes.size());
    std::vector<int32_t> next(firstNote.begin(), firstNote.end() - 1);
    for (const Note& n : song.notes)
        byChannel[(size_t)next[(size_t)n.channel]++] = n;
    std::vector<int64_t> starts;
    for (const Row& r : song.rows)
        starts.push_back(r.frame);
    starts.push_back(song.end);
    return "// Made by the build: " + name + "'s module, its rows and notes (tools/module.cpp).\n"
           "#include <stdint.h>\n"
           "extern \"C\" const int32_t FX_moduleRate = " + std::to_string(kRate) + ";\n"
           "extern \"C\" const int32_t FX_moduleHighlight = " + std::to_string(song.highlight) + ";\n"
           "extern \"C\" const int32_t FX_moduleRowCount = " + std::to_string(song.rows.size()) + ";\n"
           "// Each row's first frame, and the frame the song ends at.\n"
           "extern \"C\" const int64_t FX_moduleRowFrame[] = {\n    " + Values(starts, [](int64_t f) { return f; }) + "};\n"
           "// Each row's order and pattern row, order * 65536 + row.\n"
           "extern \"C\" const int32_t FX_moduleRowPlace[] = {\n    " +
           Values(song.rows, [](const Row& r) { return r.order * 65536 + r.row; }) + "};\n"
           "extern \"C\" const int32_t FX_moduleChannelCount = " + std::to_string(song.channels) + ";\n"
           "// Channel c's notes are FX_moduleNoteFrame[FX_moduleNoteFirst[c] .. FX_moduleNoteFirst[c + 1]).\n"
           "extern \"C\" const int32_t FX_moduleNoteFirst[] = {\n    " + Values(firstNote, [](int32_t i) { return i; }) + "};\n"
           "extern \"C\" const int64_t FX_moduleNoteFrame[] = {\n    " +
           Values(byChannel, [](const Note& n) { return n.frame; }) + "};\n";
}

// Written under a name of its own and renamed, so that a file is never half there.
void Put(const std::string& path, const std::string& text)
{
    const std::string part = path + ".part";
    FILE* out = fopen(part.c_str(), "wb");
    if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0 ||
        rename(part.c_str(), path.c_str()) != 0) {
        remove(part.c_str());
        Fail("cannot write " + path);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: fxmodule SONG OUT (OUT.ogg, OUT.rows, OUT.cpp) | fxmodule --probe|--check SONG";
    if (argc == 2 && !strcmp(argv[1], "--help")) {
        puts(usage);
        return 0;
    }
    if (argc == 3 && !strcmp(argv[1], "--probe"))
        return IsModule(argv[2]) ? 0 : 1;
    if (argc == 3 && !strcmp(argv[1], "--check")) {
        Open(Bytes(argv[2]));
        return 0;
    }
    if (argc != 3) {
        fprintf(stderr, "fxmodule: %s\n", usage);
        return 2;
    }
    const std::string out = argv[2];
    Song song;
    Render(Bytes(argv[1]), out + ".ogg.part", &song);
    std::string name = out.substr(out.find_last_of('/') + 1);
    Put(out + ".rows", RowsText(song));
    Put(out + ".cpp", SourceText(song, name));
    if (rename((out + ".ogg.part").c_str(), (out + ".ogg").c_str()) != 0)
        Fail("cannot write " + out + ".ogg");
    if (!song.jumpsBack.empty())
        printf("%s\n", song.jumpsBack.c_str());
    return 0;
}
