// The PC screen told as plain lines, for a front end that prints one line
// after another (a screen reader, a serial line, a dumb terminal, an
// editor's shell buffer) instead of drawing the screen.
//
// A view remembers what it last told: each call tells only what changed
// since then. A row is told as its text, the box lines, blocks and shades
// left out, blanks at its ends dropped and long runs of blanks inside
// shortened to two, so that a menu item reads "1 - Name  Epson LQ 2500
// Color Printer"; a row left blank tells nothing. Characters are code page
// 437 shown as the terminal's own: Unicode in a UTF-8 locale, elsewhere
// ASCII as itself and anything else as '?'. No escape sequence is ever
// made.
//
// When a key is awaited, the telling ends with the question, told each time
// (a refused key leaves the screen as it was, and the user hears the
// question again): the status line (row 25) and where the cursor stands in
// it, as
//   cursor on "Yes", column 30
// (the text from the cursor to the end of its row), or, where the cursor
// stands after the text of its row,
//   cursor after "path:", column 25
// A row drawn as a selection bar (its text on another background than
// the rest of its row) is told first, marked "> ".
#pragma once

#include <array>
#include <span>
#include <string>

#include "frontend/terminal/cell_mapping.h"
#include "platform/pc/screen.h"

namespace zuz::frontend::line {

enum class Moment { pause, key_awaited };

class LineView {
public:
    explicit LineView(terminal::GlyphSet glyphs) : m_glyphs(glyphs) {}

    // The lines that tell what changed since the last call (the whole
    // screen the first time), each with its newline; when a key is awaited,
    // the question follows, changed or not.
    std::string changes(const platform::Screen& screen, Moment moment);

private:
    using Row = std::array<platform::Cell, platform::Screen::columns>;

    terminal::GlyphSet m_glyphs;
    std::array<Row, platform::Screen::rows> m_told{};
    bool m_known = false;
};

// One row's text as a view tells it; empty for a row with nothing to read.
std::string row_text(std::span<const platform::Cell, platform::Screen::columns> cells, terminal::GlyphSet glyphs);

// Whether a row is drawn as a selection bar.
bool selection_bar(std::span<const platform::Cell, platform::Screen::columns> cells);

}  // namespace zuz::frontend::line
