// Which byte sequences a terminal sends for the PC's extended keys.
//
// The terminal's own description names them by capability ("kf1", "khome",
// "kEND5", ...). Those come first; the sequences that xterm, screen, tmux,
// rxvt and the Linux console commonly send follow, so that a key still works
// when the terminal's description and its real behaviour differ (a cursor
// key in normal rather than application mode, Ctrl+End on a description
// without kEND5).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/terminal/key_decoder.h"

namespace zuz::frontend::terminal {

// The string value of a terminal capability, or nullopt when the terminal
// has none.
using CapabilityLookup = std::function<std::optional<std::string>(std::string_view capability)>;

std::vector<KeySequence> key_sequences(const CapabilityLookup& capability);

}  // namespace zuz::frontend::terminal
