// Puts chosen cells on a screen model, for tests of what reads the model
// (transcripts, casts, terminal output), through the screen's own writing.
#pragma once

#include <cassert>
#include <cstdint>

#include "platform/pc/screen.h"

namespace zuz::testing {

// Stores `value` at (column, row) as a written character, then puts the
// cursor and the current attribute back as they were. The bottom right
// cell cannot be written so (writing there scrolls the screen), nor the
// characters that move the cursor ('\r', '\n', '\b') or sound ('\a').
inline void put_cell(platform::Screen& screen, int column, int row, platform::Cell value)
{
    assert(!(column == platform::Screen::columns && row == platform::Screen::rows));
    const int cursor_column = screen.cursor_column();
    const int cursor_row = screen.cursor_row();
    const std::uint8_t attribute = screen.attribute();
    screen.move_cursor(column, row);
    screen.set_attribute(value.attribute);
    screen.put_char(value.character);
    screen.move_cursor(cursor_column, cursor_row);
    screen.set_attribute(attribute);
}

}  // namespace zuz::testing
