// Reading a terminal type's description without taking over a terminal.
#pragma once

#include <optional>
#include <vector>

#include "frontend/terminal/key_decoder.h"

namespace zuz::frontend::terminal {

// The key sequences of a terminal type (nullptr: the type TERM names), its
// description's own first; nullopt when the type has no description here.
std::optional<std::vector<KeySequence>> terminal_key_sequences(const char* terminal_type);

// The same for the description the terminal library has loaded already (the
// terminal the display opened), without reading it again.
std::vector<KeySequence> loaded_terminal_key_sequences();

}  // namespace zuz::frontend::terminal
