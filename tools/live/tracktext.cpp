#include "tracktext.h"

#include <stdio.h>

#include <map>
#include <vector>

namespace {

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n" or "\r\n" (a last line without one gets "\n")
};

std::vector<Line> Lines(const std::string& text)
{
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const bool cr = end > at && text[end - 1] == '\r';
        lines.push_back({text.substr(at, end - at - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        at = end + 1;
    }
    return lines;
}

// The first word and the rest, split at spaces and tabs.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\f' || line[at] == '\v'))
            at++;
        const size_t start = at;
        while (at < line.size() && !(line[at] == ' ' || line[at] == '\t' || line[at] == '\f' || line[at] == '\v'))
            at++;
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

std::string KeyLine(const TRACKS_Key& key)
{
    char value[32];
    snprintf(value, sizeof value, "%.9g", key.value);
    return std::to_string(key.row) + " " + value + " " + TRACKS_TypeName(key.type);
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
    size_t lastKey = from;  // new keys after the last key line
    for (size_t i = from + 1; i < to; i++) {
        TRACKS_Key key;
        if (KeyOf(Words(lines[i].text), &key))
            lastKey = i;
    }
    for (size_t i = from; i < to; i++) {
        TRACKS_Key was;
        const bool isKey = i > from && KeyOf(Words(lines[i].text), &was);
        if (isKey && track) {
            // The new keys of earlier rows come first, then this line's own, if it stays.
            while (!keys.empty() && keys.begin()->first < was.row) {
                *out += KeyLine(keys.begin()->second) + end;
                keys.erase(keys.begin());
            }
            const auto same = keys.find(was.row);
            if (same != keys.end()) {
                const TRACKS_Key& now = same->second;
                const bool unchanged = now.value == was.value && now.type == was.type;
                *out += (unchanged ? lines[i].text : KeyLine(now)) + lines[i].end;
                keys.erase(same);
            }
        } else {
            *out += lines[i].text + lines[i].end;
        }
        if (i == lastKey)
            for (; !keys.empty(); keys.erase(keys.begin()))
                *out += KeyLine(keys.begin()->second) + end;
    }
}

}  // namespace

std::string live::TRACKTEXT_Write(const std::string& before, const TRACKS_Set& set)
{
    const std::vector<Line> lines = Lines(before);
    std::vector<size_t> starts;  // each "track" line
    for (size_t i = 0; i < lines.size(); i++) {
        const std::vector<std::string> w = Words(lines[i].text);
        if (w.size() == 2 && w[0] == "track")
            starts.push_back(i);
    }
    std::string out;
    for (size_t i = 0; i < (starts.empty() ? lines.size() : starts[0]); i++)
        out += lines[i].text + lines[i].end;
    std::map<std::string, bool> written;
    for (size_t t = 0; t < starts.size(); t++) {
        const std::string name = Words(lines[starts[t]].text)[1];
        const TRACKS_Track* track = TRACKS_Find(set, name.c_str());
        WriteTrack(lines, starts[t], t + 1 < starts.size() ? starts[t + 1] : lines.size(), track, &out);
        written[name] = true;
    }
    for (const TRACKS_Track& track : set.tracks) {
        if (written.count(track.name))
            continue;
        out += "track " + track.name + "\n";
        for (const TRACKS_Key& key : track.keys)
            out += KeyLine(key) + "\n";
    }
    return out;
}
