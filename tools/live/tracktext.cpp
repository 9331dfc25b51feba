#include "tracktext.h"

#include <map>
#include <unordered_map>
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
        } else {
            *out += lines[i].text + lines[i].end;
        }
        if (i == lastKey)
            for (; !keys.empty(); keys.erase(keys.begin()))
                *out += TRACKS_KeyText(keys.begin()->second) + end;
    }
}

}  // namespace

std::string live::TRACKTEXT_Write(const std::string& before, const TRACKS_Set& set)
{
    const std::vector<Line> lines = Lines(before);
    std::unordered_map<std::string, const TRACKS_Track*> byName;  // many tracks: each found once
    for (const TRACKS_Track& track : set.tracks)
        byName[track.name] = &track;
    std::vector<size_t> starts;  // each "track" line, and its name
    std::vector<std::string> names;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::vector<std::string> w = TRACKS_Words(lines[i].text);
        if (w.size() == 2 && w[0] == "track") {
            starts.push_back(i);
            names.push_back(w[1]);
        }
    }
    std::string out;
    for (size_t i = 0; i < (starts.empty() ? lines.size() : starts[0]); i++)
        out += lines[i].text + lines[i].end;
    for (size_t t = 0; t < starts.size(); t++) {
        const auto found = byName.find(names[t]);
        WriteTrack(lines, starts[t], t + 1 < starts.size() ? starts[t + 1] : lines.size(),
                   found == byName.end() ? nullptr : found->second, &out);
        if (found != byName.end())
            found->second = nullptr;  // written: not added at the end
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
