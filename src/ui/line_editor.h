// The line editor of the status line: edits a caller's zero-terminated text
// in place from the cursor's column on row 25.
#pragma once

#include <cstddef>

#include "platform/machine.h"

namespace zuz::ui {

// Returns 0 for Enter (the text holds the edited line) and 1 for F1 (the text
// is emptied) or a keyboard that is gone (the text as it stands). `capacity` is the most characters the text may hold, not
// counting its terminator. A printable key that would overfill the text or
// run the field past column 80 is refused with the beep.
int edit_line(platform::Machine& machine, char* text, std::size_t capacity);

}  // namespace zuz::ui
