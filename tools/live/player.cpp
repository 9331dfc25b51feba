#include "player.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "now.h"
#include "vorbis.h"

namespace {

using live::Player;

const double kDrift = 0.1;  // seconds between the music and the time that count as a jump

// The music was moved to `time`: its position counts on from there.
void Moved(Player* p, double time)
{
    FEED_Heard(&p->feed, &p->from);
    p->base = time;
    p->heard = p->from;
    p->heardAt = live::Now();
}

uint64_t FrameAt(const Player& p, double time)
{
    return (uint64_t)llround(time * p.feed.rate);
}

// From the music at `time` on, at once.
void Seek(Player* p, double time)
{
    FEED_Seek(&p->feed, FrameAt(*p, time));
    Moved(p, time);
}

// The music's position: the device's, on by the clock since it last moved (by at most
// what a report can lag).
double Position(Player* p, uint64_t frame)
{
    if (frame != p->heard) {
        p->heard = frame;
        p->heardAt = live::Now();
    }
    const double since = live::Now() - p->heardAt;
    return p->base + (double)(frame - p->from) / p->feed.rate + (since < 0.05 ? since : 0.05);
}

live::Music ReadFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    unsigned char chunk[1 << 16];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes->insert(bytes->end(), chunk, chunk + n);
    const bool failed = ferror(f);
    fclose(f);
    return failed ? nullptr : bytes;
}

// The new stream to the engine, decoding from music: swapped in at the next frame's time
// (PLAYER_Follow), or the first, which opens the device (said once when there is none).
std::string Play(Player* p, stb_vorbis* stream, const live::Music& music)
{
    if (p->open) {
        if (p->pending)
            stb_vorbis_close(p->pending);
        p->pending = stream;
        p->pendingMusic = music;
        return "";
    }
    if (p->tried) {
        stb_vorbis_close(stream);
        return "";
    }
    p->tried = true;
    const char* why = FEED_Open(&p->feed, stream);
    p->open = !why;
    p->playing = music;
    return why ? std::string(why) + ": the music stays silent, and the time is the clock's" : "";
}

}  // namespace

std::string live::PLAYER_Load(Player* p)
{
    const int64_t stamp = p->file.empty() ? -1 : FileStamp(p->file);
    if (stamp == -1)
        return p->file.empty() ? "" : "the music " + p->file + " is gone; the music before it goes on";
    if (stamp == p->stamp)
        return "";
    p->stamp = stamp;
    const Music music = ReadFile(p->file);
    int error = 0;
    stb_vorbis* stream = music ? stb_vorbis_open_memory(music->data(), (int)music->size(), &error, nullptr) : nullptr;
    if (!stream)
        return "the music " + p->file + (music ? " cannot be decoded" : " cannot be read") + "; the music before it goes on";
    const int32_t rate = (int32_t)stb_vorbis_get_info(stream).sample_rate;
    if (p->open && rate != (int32_t)p->feed.rate) {
        stb_vorbis_close(stream);
        return "the new music is at " + std::to_string(rate) + " Hz, the window's sound at " +
               std::to_string(p->feed.rate) + ": start it again for the new music";
    }
    p->music = music;
    p->length = (double)stb_vorbis_stream_length_in_samples(stream) / rate;
    return Play(p, stream, music);
}

double live::PLAYER_Follow(Player* p, double time, bool playing)
{
    if (!p->open)
        return time;
    if (p->pending) {
        // Once swapped, the device's side decodes the new stream alone: the old one's bytes may go.
        stb_vorbis_close(FEED_Swap(&p->feed, p->pending, FrameAt(*p, time)));
        p->playing = std::move(p->pendingMusic);
        p->pending = nullptr;
        Moved(p, time);
        p->heldAt = time;  // a held device goes on from here
        if (p->running == playing)
            return time;
    }
    if (!playing) {
        if (p->running)
            FEED_Run(&p->feed, 0);
        p->running = false;
        p->heldAt = time;
        return time;
    }
    if (!p->running) {
        p->running = true;
        if (p->heldAt < 0 || fabs(p->heldAt - time) >= 1e-6)
            Seek(p, time);  // else on from where it was held
        FEED_Run(&p->feed, 1);
        return time;
    }
    FEED_Refill(&p->feed);
    uint64_t frame;
    if (!FEED_Heard(&p->feed, &frame)) {
        p->open = false;  // a device that fails is gone: the time goes on by the clock
        p->failure = "the sound device failed: the music stays silent, and the time is the clock's";
        return time;
    }
    const double music = Position(p, frame);
    if (fabs(music - time) > kDrift) {
        Seek(p, time);
        return time;
    }
    return music;
}

std::string live::PLAYER_Said(Player* p)
{
    struct stat st;
    const bool folder = !p->file.empty() && stat(p->file.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (folder && !p->folder)
        p->failure = "the music " + p->file + " is a folder now, not a sound file; the music before it goes on";
    p->folder = folder;
    std::string said;
    said.swap(p->failure);
    return said;
}

live::MusicReader::MusicReader(Music music) : music_(std::move(music)), cursor_(new VORBIS_Cursor{nullptr, 0})
{
    int error = 0;
    cursor_->stream = music_ ? stb_vorbis_open_memory(music_->data(), (int)music_->size(), &error, nullptr) : nullptr;
    rate_ = cursor_->stream ? (int32_t)stb_vorbis_get_info(cursor_->stream).sample_rate : 0;
}

live::MusicReader::~MusicReader()
{
    if (cursor_->stream)
        stb_vorbis_close(cursor_->stream);
}

void live::MusicReader::Read(uint64_t first, int16_t* frames, int32_t count)
{
    VORBIS_ReadAt(cursor_.get(), first, frames, count);
}
