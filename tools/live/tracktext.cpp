#include "tracktext.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace {

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n" or "\r\n" (a last line without one gets "\n")
    bool gone = false;  // not written again
};

std::vector<Line> Lines(const std::string& text)
{
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const bool cr = end > at && text[end - 1] == '\r';
        lines.push_back({text.substr(at, end - at - (cr ? 1 : 0)), cr ? "\r\n" : "\n", false});
        at = end + 1;
    }
    return lines;
}

// A line's key, when it is one (the file was read whole, so a line of three words that is
// no header is a key).
bool KeyOf(const std::vector<std::string>& w, TRACKS_Key* key)
{
    double row = 0, value = 0;
    if (w.size() != 3 || !TRACKS_Number(w[0], &row) || !TRACKS_Number(w[1], &value))
        return false;
    int type = 0;
    while (type < 4 && w[2] != TRACKS_TypeName((TRACKS_Type)type))
        type++;
    *key = {(int32_t)row, (float)value, (TRACKS_Type)type};
    return type < 4;
}

// One track's lines, from its "track" line to the next: keys in place, new ones before the
// first later row, gone ones dropped; the rest as it was.
void WriteTrack(const std::vector<Line>& lines, size_t from, size_t to, const TRACKS_Track* track, std::string* out)
{
    std::map<int32_t, TRACKS_Key> keys;  // the keys not yet written, by row
    if (track)
        for (const TRACKS_Key& key : track->keys)
            keys[key.row] = key;
    const std::string& end = lines[from].end;  // new lines end as the track's own line does
    std::vector<TRACKS_Key> was(to - from);    // each line's key as read
    std::vector<bool> isKey(to - from, false);
    size_t lastKey = from;  // new keys after the last key line
    for (size_t i = from + 1; i < to; i++)
        if ((isKey[i - from] = KeyOf(TRACKS_Words(lines[i].text), &was[i - from])))
            lastKey = i;
    for (size_t i = from; i < to; i++) {
        const TRACKS_Key& old = was[i - from];
        if (isKey[i - from] && track) {
            // The new keys of earlier rows come first, then this line's own, if it stays.
            while (!keys.empty() && keys.begin()->first < old.row) {
                *out += TRACKS_KeyText(keys.begin()->second) + end;
                keys.erase(keys.begin());
            }
            const auto same = keys.find(old.row);
            if (same != keys.end()) {
                const TRACKS_Key& now = same->second;
                const bool unchanged = now.value == old.value && now.type == old.type;
                *out += (unchanged ? lines[i].text : TRACKS_KeyText(now)) + lines[i].end;
                keys.erase(same);
            }
        } else if (!lines[i].gone) {
            *out += lines[i].text + lines[i].end;
        }
        if (i == lastKey)
            for (; !keys.empty(); keys.erase(keys.begin()))
                *out += TRACKS_KeyText(keys.begin()->second) + end;
    }
}

// The bookmark lines as the set has them: kept, written anew where the name changed, gone
// where the set has none; the set's others, as new lines.
std::vector<std::string> Bookmarks(std::vector<Line>* lines, const TRACKS_Set& set)
{
    std::map<int32_t, const TRACKS_Bookmark*> wanted;
    for (const TRACKS_Bookmark& bookmark : set.bookmarks)
        wanted[bookmark.row] = &bookmark;
    for (Line& line : *lines) {
        TRACKS_Bookmark was;
        if (!TRACKS_BookmarkOf(TRACKS_Words(line.text), &was))
            continue;
        const auto now = wanted.find(was.row);
        line.gone = now == wanted.end();
        if (line.gone)
            continue;
        if (now->second->name != was.name)
            line.text = TRACKS_BookmarkText(*now->second);
        wanted.erase(now);
    }
    std::vector<std::string> added;
    for (const auto& [row, bookmark] : wanted)
        added.push_back(TRACKS_BookmarkText(*bookmark));
    return added;
}

bool IsComment(const Line& line)
{
    const std::vector<std::string> w = TRACKS_Words(line.text);
    return !w.empty() && w[0][0] == '#';
}

// A track's lines in the text: the comments just above its "track" line, that line, and the
// lines up to the next track's; the blank lines at its end (from tail) separate it from the
// next and stay in place when tracks move.
struct Block {
    size_t head, start, end;
    std::string name;
    size_t tail = 0;
};

bool IsBlank(const Line& line)
{
    return line.text.find_first_not_of(" \t\r") == std::string::npos;
}

// Where the blank lines that end lines[from, to) begin.
size_t TailOf(const std::vector<Line>& lines, size_t from, size_t to)
{
    while (to > from && IsBlank(lines[to - 1]))
        to--;
    return to;
}

void Emit(const std::vector<Line>& lines, size_t from, size_t to, std::string* out)
{
    for (size_t i = from; i < to; i++)
        if (!lines[i].gone)
            *out += lines[i].text + lines[i].end;
}

}  // namespace

std::string live::TRACKTEXT_Write(const std::string& before, const TRACKS_Set& set)
{
    std::vector<Line> lines = Lines(before);
    const std::vector<std::string> newBookmarks = Bookmarks(&lines, set);
    std::vector<Block> blocks;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::vector<std::string> w = TRACKS_Words(lines[i].text);
        if (w.size() != 2 || w[0] != "track")
            continue;
        const size_t floor = blocks.empty() ? 0 : blocks.back().start + 1;
        size_t head = i;
        while (head > floor && IsComment(lines[head - 1]))
            head--;
        if (!blocks.empty())
            blocks.back().end = head;
        blocks.push_back({head, i, lines.size(), w[1]});
    }
    for (Block& block : blocks)
        block.tail = TailOf(lines, block.start + 1, block.end);
    std::unordered_map<std::string, const TRACKS_Track*> byName;  // many tracks: each found once
    for (const TRACKS_Track& track : set.tracks)
        byName[track.name] = &track;
    // The places of the text's tracks that the set has, filled in the set's order.
    std::vector<const Block*> inSetOrder;
    std::unordered_map<std::string, const Block*> blockOf;
    for (const Block& block : blocks)
        blockOf[block.name] = &block;
    for (const TRACKS_Track& track : set.tracks) {
        const auto found = blockOf.find(track.name);
        if (found != blockOf.end())
            inSetOrder.push_back(found->second);
    }
    std::string out;
    // New bookmarks go at the end of what comes before the tracks, ahead of its blank lines.
    const size_t preamble = blocks.empty() ? lines.size() : blocks[0].head;
    const size_t preambleTail = TailOf(lines, 0, preamble);
    Emit(lines, 0, preambleTail, &out);
    const std::string end = lines.empty() ? "\n" : lines[0].end;
    for (const std::string& bookmark : newBookmarks)
        out += bookmark + end;
    Emit(lines, preambleTail, preamble, &out);
    size_t next = 0;
    for (const Block& place : blocks) {
        const auto found = byName.find(place.name);
        const Block& block = found == byName.end() ? place : *inSetOrder[next++];
        const TRACKS_Track* track = found == byName.end() ? nullptr : byName[block.name];
        Emit(lines, block.head, block.start, &out);
        WriteTrack(lines, block.start, block.tail, track, &out);
        Emit(lines, place.tail, place.end, &out);
        if (track)
            byName[block.name] = nullptr;  // written: not added at the end
    }
    for (const TRACKS_Track& track : set.tracks) {
        if (!byName[track.name])
            continue;
        out += "track " + track.name + "\n";
        for (const TRACKS_Key& key : track.keys)
            out += TRACKS_KeyText(key) + "\n";
    }
    return out;
}
