// The writer's keys: one table says what each key does and what the help says of it
// (F1 and --help show the help).
#ifndef TOOLS_LIVE_KEYS_H
#define TOOLS_LIVE_KEYS_H

#include <string>

#include "backend.h"
#include "session.h"

namespace live {

// Does what the key is bound to, with those modifiers held (backend::kShift, kCtrl); false for
// a key of the program's own.
bool KEYS_Take(Session* session, backend::Key key, uint8_t mods);
// The editing's place in the session (its tracks, editor, clock, the names the effect lacks).
EditPlace KEYS_Place(Session* session);
// Every key and what it does, a line each.
const std::string& KEYS_Help();

}  // namespace live

#endif
