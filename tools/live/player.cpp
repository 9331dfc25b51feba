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

// Reads a block of music (silence past its end) and hands it to the device.
bool Write(Player* p, int i)
{
    int16_t* out = p->samples[i];
    const int32_t size = (int32_t)(sizeof p->samples[i] / 4);
    const int32_t have = VORBIS_Read(p->stream, out, size);
    memset(out + have * 2, 0, (size_t)(size - have) * 4);
    return waveOutWrite(p->device, &p->blocks[i], sizeof p->blocks[i]) == MMSYSERR_NOERROR;
}

void Feed(Player* p)
{
    for (int i = 0; i < 4 && p->device; i++)
        if ((p->blocks[i].dwFlags & WHDR_DONE) && !Write(p, i))
            p->device = nullptr;  // a device that fails is gone: the time goes on by the clock
}

// From the music at `time` on, at once.
void Seek(Player* p, double time)
{
    waveOutReset(p->device);
    if (time < p->length)
        stb_vorbis_seek(p->stream, (unsigned int)llround(time * p->rate));
    else
        stb_vorbis_seek(p->stream, (unsigned int)stb_vorbis_stream_length_in_samples(p->stream));
    p->base = time;
    p->reported = 0;
    p->reportedAt = live::Now();
    Feed(p);
    waveOutRestart(p->device);
}

// The music's position: the device's, on by the clock since it last moved (by at most
// what a report can lag).
double Position(Player* p)
{
    MMTIME t;
    memset(&t, 0, sizeof t);
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(p->device, &t, sizeof t) == MMSYSERR_NOERROR && t.wType == TIME_SAMPLES &&
        t.u.sample != p->reported) {
        p->reported = t.u.sample;
        p->reportedAt = live::Now();
    }
    const double since = live::Now() - p->reportedAt;
    return p->base + (double)p->reported / p->rate + (since < 0.05 ? since : 0.05);
}

bool OpenDevice(Player* p, std::string* why)
{
    if (p->tried)
        return p->device != nullptr;
    p->tried = true;
    WAVEFORMATEX format;
    memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)p->rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = (DWORD)p->rate * 4;
    if (waveOutOpen(&p->device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        p->device = nullptr;
        *why = "no sound device: the music stays silent, and the time is the clock's";
        return false;
    }
    waveOutPause(p->device);
    for (WAVEHDR& block : p->blocks) {
        block.lpData = (LPSTR)p->samples[&block - p->blocks];
        block.dwBufferLength = sizeof p->samples[0];
        waveOutPrepareHeader(p->device, &block, sizeof block);
        block.dwFlags |= WHDR_DONE;
    }
    return true;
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

}  // namespace

std::string live::PLAYER_Load(Player* p)
{
    struct stat st;
    if (p->file.empty() || stat(p->file.c_str(), &st) != 0)
        return p->file.empty() ? "" : "the music " + p->file + " is gone; the music before it goes on";
    // The time alone can miss a save: it moves in the kernel's ticks, not in nanoseconds.
    const int64_t stamp = ((int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec) ^ ((int64_t)st.st_ino << 20) ^
                          (int64_t)st.st_size;
    if (stamp == p->stamp)
        return "";
    p->stamp = stamp;
    const Music music = ReadFile(p->file);
    int error = 0;
    stb_vorbis* stream = music ? stb_vorbis_open_memory(music->data(), (int)music->size(), &error, nullptr) : nullptr;
    if (!stream)
        return "the music " + p->file + (music ? " cannot be decoded" : " cannot be read") + "; the music before it goes on";
    const int32_t rate = (int32_t)stb_vorbis_get_info(stream).sample_rate;
    if (p->device && rate != p->rate) {
        stb_vorbis_close(stream);
        return "the new music is at " + std::to_string(rate) + " Hz, the window's sound at " + std::to_string(p->rate) +
               ": start it again for the new music";
    }
    if (p->stream)
        stb_vorbis_close(p->stream);
    p->music = music;
    p->stream = stream;
    p->rate = rate;
    p->length = (double)stb_vorbis_stream_length_in_samples(stream) / rate;
    p->running = false;
    p->heldAt = -1;  // the new music starts at the time, wherever that is
    std::string why;
    OpenDevice(p, &why);
    return why;
}

double live::PLAYER_Follow(Player* p, double time, bool playing)
{
    if (!p->device || !p->stream)
        return time;
    if (!playing) {
        if (p->running)
            waveOutPause(p->device);
        p->running = false;
        p->heldAt = time;
        return time;
    }
    if (!p->running) {
        p->running = true;
        if (p->heldAt >= 0 && fabs(p->heldAt - time) < 1e-6)
            waveOutRestart(p->device);  // on from where it was held
        else
            Seek(p, time);
        return time;
    }
    Feed(p);
    if (!p->device)
        return time;
    const double music = Position(p);
    if (fabs(music - time) > kDrift) {
        Seek(p, time);
        return time;
    }
    return music;
}

live::MusicReader::MusicReader(Music music) : music_(std::move(music))
{
    int error = 0;
    stream_ = music_ ? stb_vorbis_open_memory(music_->data(), (int)music_->size(), &error, nullptr) : nullptr;
    rate_ = stream_ ? (int32_t)stb_vorbis_get_info(stream_).sample_rate : 0;
}

live::MusicReader::~MusicReader()
{
    if (stream_)
        stb_vorbis_close(stream_);
}

void live::MusicReader::Read(uint64_t first, int16_t* frames, int32_t count)
{
    memset(frames, 0, (size_t)count * 4);
    if (!stream_)
        return;
    if (first != next_ && (first > 0xFFFFFFFFu || !stb_vorbis_seek(stream_, (unsigned int)first))) {
        next_ = UINT64_MAX;
        return;
    }
    VORBIS_Read(stream_, frames, count);
    next_ = first + (uint64_t)count;
}
