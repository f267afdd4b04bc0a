// Text broken into lines at spaces, for messages that must fit a width (the
// help, a window too small for the screen).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuz::frontend {

// Words are separated by single spaces. A line never ends inside a word; a
// word longer than `width` is cut only because it cannot fit any line.
std::vector<std::string> wrap_words(std::string_view text, int width);

}  // namespace zuz::frontend
