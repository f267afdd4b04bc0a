// Text from outside (a key script's token, a configuration file's word, a
// file name) as a one-line message shows it: every byte that is no
// printable ASCII as \xHH, so that a message never carries a terminal
// control sequence or a line break.
#pragma once

#include <string>
#include <string_view>

namespace zuz::frontend {

// The whole text, escaped: for names the user must be able to read in full.
std::string escaped_text(std::string_view text);

// Escaped and, when long, cut after its first 40 characters with its
// length: for a piece of a file quoted in a message.
std::string shown_text(std::string_view text);

}  // namespace zuz::frontend
