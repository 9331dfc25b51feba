// A tracks file written again as its writer left it: only key and bookmark lines change, and
// the tracks' order where the set's differs. Every comment, blank line and the header stay; a
// key line whose key is unchanged stays as typed ("1.0" is not made "1"); a changed key is
// written in place, a new one before the first key of a later row in its track (after its last
// key, or its "track" line, if none), a key gone loses its line; a track the text lacks is
// added at its end. A bookmark kept stays where it is, one gone loses its line, a new one goes
// before the first track. Tracks moved in the set move in the text with their lines: the
// "track" line, the comments just above it, and what follows it up to the next track's. A line
// that ends in "\r\n" keeps it; a last line without a line end gets one.
#ifndef TOOLS_LIVE_TRACKTEXT_H
#define TOOLS_LIVE_TRACKTEXT_H

#include <string>

#include "tracks.h"

namespace live {

// The text for set, from the text it was read from (which TRACKS_Parse took).
std::string TRACKTEXT_Write(const std::string& before, const TRACKS_Set& set);

}  // namespace live

#endif
