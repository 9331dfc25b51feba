// The live runner's music: the program's music file, played through the wave output at the
// effect's time. While that time runs at x1 the music leads it (its position is the time);
// a pause holds it, other speeds mute it, and a time that jumps (a seek, a step, the loop,
// a restart) moves it there. A new file is taken at the same time.
#ifndef TOOLS_LIVE_PLAYER_H
#define TOOLS_LIVE_PLAYER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "feed.h"

struct VORBIS_Cursor;
struct stb_vorbis;

namespace live {

using Music = std::shared_ptr<const std::vector<unsigned char>>;  // an Ogg Vorbis file's bytes

struct Player {
    std::string file;        // the music; "" for none
    Music music;             // as last loaded (what recordings read)
    Music playing;           // what the engine's stream decodes from: kept until it has left them
    int64_t stamp = -1;      // the file's modification time, inode and size then
    double length = 0;       // seconds; 0 for none
    bool tried = false;      // the device was asked for
    bool open = false;       // the engine plays the music (it has a device)
    FEED_Music feed = {};
    stb_vorbis* pending = nullptr;  // new music for the next frame, and its bytes
    Music pendingMusic;
    bool running = false;    // the device plays
    double base = 0;         // the time the music was last moved to, and its frame there
    uint64_t from = 0;
    double heldAt = -1;      // the time it was held at; -1: nothing to go on from
    uint64_t heard = 0;      // the frame last heard, and when it changed
    double heardAt = 0;
    std::string failure;     // what became of the device or the file, to be said once
    bool folder = false;     // a folder is in the file's place (said when it came)
};

// Loads the player's file, again when it changed since (after a build): the new music goes
// on at the next frame's time. "" or why it cannot play (said once for the device, which it
// then goes without).
std::string PLAYER_Load(Player* player);
// The effect's time for this frame, given the clock's: the music's position while it plays
// at x1 (playing), else the clock's time, the music following it.
double PLAYER_Follow(Player* player, double time, bool playing);
// What is to be said of the music since the last look, once: a device that failed while it
// played, a folder put in the file's place. "" for nothing.
std::string PLAYER_Said(Player* player);
// The music at a time, frame after frame, for a recording: a decoder of its own over the bytes.
class MusicReader {
public:
    explicit MusicReader(Music music);
    ~MusicReader();
    int32_t Rate() const { return rate_; }
    void Read(uint64_t first, int16_t* frames, int32_t count);  // silence where there is no music

private:
    Music music_;
    std::unique_ptr<VORBIS_Cursor> cursor_;
    int32_t rate_ = 0;
};

}  // namespace live

#endif
