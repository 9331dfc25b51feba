// The live runner as the demo side of a sync editor (a sync tracker) over TCP. The runner
// connects (and connects again, once a second, while the editor is away), greets it with
// "hello, synctracker!" and takes "hello, demo!"; then each side sends one-byte commands
// with big-endian 32-bit fields:
//   0 set key     both: track, row, value (a float's bits), type (one byte: 0 step,
//                 1 linear, 2 smooth, 3 ramp)
//   1 delete key  both: track, row
//   2 get track   runner: the name's length, the name; tracks are numbered in the order
//                 the runner asks for them (the tracks file's order; a track the file gains
//                 later is asked for then, and one it loses takes no more keys)
//   3 set row     both: the editor moves the time there; the runner tells its row as it goes
//   4 pause       editor: one byte, 1 to pause, 0 to play
//   5 save        editor: the runner writes its tracks to the tracks file
// Nothing here blocks a frame: the socket never waits, a frame takes at most 1024 commands
// (reading no more while 64 KB wait) and saves once however often it was asked; an editor
// that breaks the protocol (an unknown command, a track never asked for, a row or type out
// of range, a greeting that is not the one) is dropped with one line, the session going on.
#ifndef TOOLS_LIVE_EDITOR_H
#define TOOLS_LIVE_EDITOR_H

#include <stdint.h>
#include <sys/socket.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "clock.h"
#include "trackfile.h"

namespace live {

struct Editor {
    sockaddr_storage address{};   // where the editor is; no family: not asked for
    socklen_t addressLength = 0;
    int fd = -1;
    enum State { kAway, kConnecting, kGreeting, kConnected } state = kAway;
    double nextTry = 0;           // when to connect again, while away
    std::string in, out;          // bytes received and not yet taken, to be sent
    std::vector<std::string> asked;  // the tracks asked for, by name: the editor's numbers for them
    std::unordered_map<std::string, uint32_t> numbers;  // and the number of each name
    std::vector<int64_t> places;     // each asked track's index in the tracks, -1 when they lost it
    uint32_t layout = UINT32_MAX;    // the tracks' layout numbers and places were made for
    int64_t rowSent = -1;         // the row last told to the editor
};

// Where the editor is: "HOST:PORT" (an address or a name, looked up now); false with why.
bool EDITOR_Address(Editor* editor, const std::string& hostPort, std::string* why);
// Between two frames: connects, reads and acts on what the editor sent (keys into the
// tracks, the row and pause into the clock), sends the runner's row. What to say, or "".
std::string EDITOR_Poll(Editor* editor, TrackFile* tracks, Clock* clock);
// A track's keys changed here (the tracks shown over the picture): the editor is told, as set
// and delete keys, so that both keep one set. Sent with the next poll.
void EDITOR_Tell(Editor* editor, const TrackFile& tracks, const std::string& name,
                 const std::vector<TRACKS_Key>& before, const std::vector<TRACKS_Key>& after);

}  // namespace live

#endif
