#include "editor.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "now.h"

namespace {

using live::Editor;

const char kHello[] = "hello, synctracker!";
const char kAnswer[] = "hello, demo!";
const size_t kOutLimit = 1 << 16;  // unsent bytes past which an editor that reads nothing is dropped
const size_t kInLimit = 1 << 16;   // received bytes not yet taken past which nothing more is read
const int kCommandsPerFrame = 1024;  // the rest wait for the next frames, and the editor for them

enum Command : uint8_t { kSetKey, kDeleteKey, kGetTrack, kSetRow, kPause, kSave };

uint32_t Field(const std::string& in, size_t at)
{
    return (uint32_t)(uint8_t)in[at] << 24 | (uint32_t)(uint8_t)in[at + 1] << 16 | (uint32_t)(uint8_t)in[at + 2] << 8 |
           (uint8_t)in[at + 3];
}

void Put(std::string* out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back((char)(value >> shift));
}

// A set or delete key command for the track the editor numbers so.
void PutKey(std::string* out, Command command, uint32_t track, const TRACKS_Key& key)
{
    out->push_back((char)command);
    Put(out, track);
    Put(out, (uint32_t)key.row);
    if (command != kSetKey)
        return;
    uint32_t bits;
    memcpy(&bits, &key.value, sizeof bits);
    Put(out, bits);
    out->push_back((char)key.type);
}

// Whether keys have one at key's row (and, when exactly, with its value and type).
bool Holds(const std::vector<TRACKS_Key>& keys, const TRACKS_Key& key, bool exactly)
{
    const TRACKS_Key* there = TRACKS_KeyAt(keys, key.row);
    return there && (!exactly || (there->type == key.type && memcmp(&there->value, &key.value, sizeof key.value) == 0));
}

// Ends the connection with what to say; the next try is a second away.
std::string Drop(Editor* e, const std::string& why)
{
    if (e->fd >= 0)
        close(e->fd);
    e->fd = -1;
    e->state = Editor::kAway;
    e->in.clear();
    e->out.clear();
    e->nextTry = live::Now() + 1;
    return why;
}

// An editor that was connected goes: what it changed goes with it (and what the window changed
// while it was there, which it was told), and the file is read again.
std::string Gone(Editor* e, live::TrackFile* tracks, const std::string& why)
{
    const bool connected = e->state == Editor::kConnected;
    if (connected) {
        tracks->stamp = -1;
        tracks->edited = false;
    }
    return Drop(e, connected || e->state == Editor::kGreeting ? why : "");
}

void Connect(Editor* e)
{
    e->nextTry = live::Now() + 1;
    e->fd = socket(e->address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (e->fd < 0)
        return;
    // The protocol's messages are a few bytes: a small socket keeps what an editor that reads
    // nothing leaves waiting near kOutLimit, not the megabytes the kernel would hold.
    const int room = (int)kOutLimit;
    setsockopt(e->fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (connect(e->fd, (const sockaddr*)&e->address, e->addressLength) == 0 || errno == EINPROGRESS) {
        e->state = Editor::kConnecting;
        return;
    }
    close(e->fd);
    e->fd = -1;
}

// Sends what waits, as much as the socket takes now.
bool Flush(Editor* e)
{
    while (!e->out.empty()) {
        const ssize_t n = send(e->fd, e->out.data(), e->out.size(), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        e->out.erase(0, (size_t)n);
    }
    return true;
}

// Reads what has come, while what waits is under kInLimit; false when the editor has gone.
bool Receive(Editor* e)
{
    char buffer[4096];
    while (e->in.size() < kInLimit) {
        const ssize_t n = recv(e->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            e->in.append(buffer, (size_t)n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

// Once for each set of track names: asks for the tracks not asked for yet, and finds each
// asked one's place in the tracks.
void Ask(Editor* e, const live::TrackFile& tracks)
{
    if (e->layout == tracks.layout)
        return;
    e->layout = tracks.layout;
    for (const TRACKS_Track& track : tracks.set.tracks) {
        if (!e->numbers.emplace(track.name, (uint32_t)e->asked.size()).second)
            continue;
        e->asked.push_back(track.name);
        e->out.push_back((char)kGetTrack);
        Put(&e->out, (uint32_t)track.name.size());
        e->out += track.name;
    }
    e->places.assign(e->asked.size(), -1);
    for (size_t i = 0; i < tracks.set.tracks.size(); i++)
        e->places[e->numbers[tracks.set.tracks[i].name]] = (int64_t)i;
}

// The keys of the track the editor numbers so; null when the tracks no longer have it.
std::vector<TRACKS_Key>* KeysOf(const Editor& e, live::TrackFile* tracks, uint32_t track)
{
    return e.places[track] < 0 ? nullptr : &tracks->set.tracks[(size_t)e.places[track]].keys;
}

// Acts on the whole commands received, up to a frame's share: why the editor is dropped (""
// if it is not); *change the rows its keys changed (TRACKS_Patch's text), *save when it asked
// to save (once however often).
std::string Take(Editor* e, live::TrackFile* tracks, live::Clock* clock, std::string* change, bool* save)
{
    static const size_t kLength[] = {14, 9, 0, 5, 2, 1};
    size_t at = 0;
    std::string why;
    for (int taken = 0; at < e->in.size() && why.empty() && taken < kCommandsPerFrame; taken++) {
        const uint8_t command = (uint8_t)e->in[at];
        if (command > kSave || command == kGetTrack) {
            why = "the sync editor sent command " + std::to_string(command) + ", which is not one it sends";
            break;
        }
        if (e->in.size() - at < kLength[command])
            break;  // the rest comes with the next frames
        const uint32_t track = command <= kDeleteKey ? Field(e->in, at + 1) : 0;
        const uint32_t row = command <= kDeleteKey ? Field(e->in, at + 5) : command == kSetRow ? Field(e->in, at + 1) : 0;
        std::vector<TRACKS_Key>* keys = nullptr;
        if (command <= kDeleteKey && track < e->asked.size())
            keys = KeysOf(*e, tracks, track);
        if (command <= kDeleteKey && track >= e->asked.size()) {
            why = "the sync editor sent a key for track " + std::to_string(track) + ", which was never asked for";
        } else if (row > 0x7FFFFFFFu) {
            why = "the sync editor sent row " + std::to_string(row) + ", out of range";
        } else if (command == kSetKey) {
            const uint32_t bits = Field(e->in, at + 9);
            float value;
            memcpy(&value, &bits, sizeof value);
            const uint8_t type = (uint8_t)e->in[at + 13];
            if (type > TRACKS_RAMP || !isfinite(value)) {
                why = "the sync editor sent a key whose type (" + std::to_string(type) + ") or value is not one";
            } else if (keys) {
                TRACKS_SetKey(keys, {(int32_t)row, value, (TRACKS_Type)type});
                *change += TRACKS_SpanText(e->asked[track], row, row, TRACKS_Span(*keys, row, row));
            }
        } else if (command == kDeleteKey && keys) {
            if (TRACKS_DeleteKey(keys, (int32_t)row))
                *change += TRACKS_SpanText(e->asked[track], row, row, {});
        } else if (command == kSetRow) {
            live::CLOCK_Seek(clock, TRACKS_TimeOf(tracks->set, row));
            e->rowSent = row;
        } else if (command == kPause) {
            clock->paused = e->in[at + 1] != 0;
        } else if (command == kSave) {
            *save = true;
        }
        if (why.empty())
            at += kLength[command];
    }
    e->in.erase(0, at);
    return why;
}

}  // namespace

std::string live::EDITOR_Poll(Editor* e, TrackFile* tracks, Clock* clock)
{
    if (e->addressLength == 0)
        return "";
    if (e->state == Editor::kAway) {
        if (Now() >= e->nextTry)
            Connect(e);
        return "";
    }
    if (e->state == Editor::kConnecting) {
        int error = 0;
        socklen_t length = sizeof error;
        pollfd ready{e->fd, POLLOUT, 0};
        if (poll(&ready, 1, 0) == 0)
            return Now() >= e->nextTry ? Drop(e, "") : "";  // no answer yet; tried again in a second
        if (getsockopt(e->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Drop(e, "");  // nobody there: quietly, again in a second
        e->state = Editor::kGreeting;
        e->out = kHello;
    }
    if (!Flush(e) || e->out.size() > kOutLimit)
        return Gone(e, tracks, "the sync editor stopped reading: dropped; the tracks are the file's again until it is back");
    if (!Receive(e))
        return Gone(e, tracks, "the sync editor went away; the tracks are the file's again until it is back");
    if (e->state == Editor::kGreeting) {
        if (e->in.size() < sizeof kAnswer - 1)
            return "";
        if (e->in.compare(0, sizeof kAnswer - 1, kAnswer) != 0)
            return Drop(e, "the sync editor's greeting was not '" + std::string(kAnswer) + "': dropped");
        e->in.erase(0, sizeof kAnswer - 1);
        e->state = Editor::kConnected;
        e->asked.clear();
        e->numbers.clear();
        e->layout = UINT32_MAX;
        e->rowSent = -1;
        Ask(e, *tracks);
        Flush(e);
        return "connected to the sync editor";
    }
    std::string change;
    bool save = false;
    const std::string why = Take(e, tracks, clock, &change, &save);
    if (!change.empty())
        TRACKFILE_Changed(tracks, change);
    std::string said;
    if (save) {
        std::string note;
        const std::string failed = live::TRACKFILE_Save(tracks, &note);
        said = !failed.empty() ? failed
                               : "the sync editor saved the tracks to " + tracks->path + (note.empty() ? "" : " (" + note + ")");
    }
    if (!why.empty())
        return Gone(e, tracks, why + ": dropped; the tracks are the file's again until it is back");
    // The runner's row, as it goes.
    const int64_t row = (int64_t)floor(TRACKS_Row(tracks->set, clock->now));
    if (row != e->rowSent) {
        e->rowSent = row;
        e->out.push_back((char)kSetRow);
        Put(&e->out, (uint32_t)row);
    }
    Ask(e, *tracks);
    if (!Flush(e))
        return Gone(e, tracks, "the sync editor went away; the tracks are the file's again until it is back");
    return said;
}

// A key is told when the editor has none like it; a key gone, as a delete.
void live::EDITOR_Tell(Editor* e, const TrackFile& tracks, const std::string& name,
                       const std::vector<TRACKS_Key>& before, const std::vector<TRACKS_Key>& after)
{
    if (e->state != Editor::kConnected)
        return;
    Ask(e, tracks);  // a track added here is asked for first
    const auto number = e->numbers.find(name);
    if (number == e->numbers.end())
        return;
    for (const TRACKS_Key& key : before)
        if (!Holds(after, key, false))
            PutKey(&e->out, kDeleteKey, number->second, key);
    for (const TRACKS_Key& key : after)
        if (!Holds(before, key, true))
            PutKey(&e->out, kSetKey, number->second, key);
}
