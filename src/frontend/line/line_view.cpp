/*
 * Tells a text screen as lines by comparing each row with the copy kept from the call before.
 * Changed rows are copied and turned into text, with the first selection bar moved to the front.
 * When a key is awaited, the status row and the cursor's place follow, changed or not. Drawing
 * characters count as blanks throughout, so frames neither show up as text nor affect where a word
 * ends.
 */
#include "frontend/line/line_view.h"

#include <algorithm>

#include "frontend/launcher/cp437.h"

namespace zuz::frontend::line {

namespace {

using platform::Cell;
using platform::Screen;
using Cells = std::span<const Cell, Screen::columns>;

// Rows and columns count from 1, so the last row's number equals the row count, and array indexes
// are one less.
constexpr int status_row = Screen::rows;

// The box lines (single and double), the shades and the blocks: drawing,
// not text.
bool drawing(std::uint8_t character) { return character >= 0xB0 && character <= 0xDF; }

bool blank(std::uint8_t character) { return character == ' ' || character == 0 || drawing(character); }

// The mask drops the attribute's top bit: 0x9F gives background 1, not 9.
int background(const Cell& cell) { return (cell.attribute >> 4) & 0x07; }

void append_character(std::string& out, std::uint8_t character, terminal::GlyphSet glyphs)
{
    if (character >= 0x20 && character < 0x7F)
        out += static_cast<char>(character);
    else if (glyphs == terminal::GlyphSet::unicode)
        append_utf8(out, cp437_to_unicode(character));
    else
        out += '?';
}

// The text of columns [first, last] of a row, told as a row is.
std::string text_of(Cells cells, int first, int last, terminal::GlyphSet glyphs)
{
    std::string out;
    int blanks = 0;
    for (int column = first; column <= last; ++column) {
        const std::uint8_t character = cells[static_cast<std::size_t>(column - 1)].character;
        if (blank(character)) {
            ++blanks;
            continue;
        }
        // Blanks are written only once a character follows them, which drops those at the end;
        // those at the start are dropped because nothing is out yet. Five blanks between two words
        // become two.
        if (!out.empty())
            out.append(static_cast<std::size_t>(std::min(blanks, 2)), ' ');
        blanks = 0;
        append_character(out, character, glyphs);
    }
    return out;
}

bool same_row(const std::array<Cell, Screen::columns>& told, Cells now)
{
    return std::equal(told.begin(), told.end(), now.begin());
}

// Where the cursor stands, told by the text around it.
std::string cursor_line(const Screen& screen, terminal::GlyphSet glyphs)
{
    const int column = screen.cursor_column();
    const int row = screen.cursor_row();
    const Cells cells = screen.row_cells(row);
    const std::string place =
        ", column " + std::to_string(column) + (row == status_row ? "" : ", row " + std::to_string(row));
    // The cell under the cursor must hold text itself: text_of skips leading blanks, so a cursor
    // well before "Yes" would otherwise be told as on it.
    if (const std::string on = text_of(cells, column, Screen::columns, glyphs); !on.empty()
        && !blank(cells[static_cast<std::size_t>(column - 1)].character))
        return "cursor on \"" + on + "\"" + place;
    // The last word before the cursor.
    int end = column - 1;
    // Both ends are inclusive. With "path:" in columns 1 to 5 and the cursor in column 7, end goes
    // from 6 to 5 and start from 5 to 1.
    while (end >= 1 && blank(cells[static_cast<std::size_t>(end - 1)].character))
        --end;
    int start = end;
    while (start > 1 && !blank(cells[static_cast<std::size_t>(start - 2)].character))
        --start;
    // Nothing but blanks before the cursor; the comma is cut off, which leaves "cursor at column
    // 7".
    if (end < 1)
        return "cursor at" + place.substr(1);
    return "cursor after \"" + text_of(cells, start, end, glyphs) + "\"" + place;
}

}  // namespace

std::string row_text(Cells cells, terminal::GlyphSet glyphs) { return text_of(cells, 1, Screen::columns, glyphs); }

bool selection_bar(Cells cells)
{
    // The last column stands for the row outside the bar. One text cell on that background rules a
    // bar out, and so does a row without text.
    const int base = background(cells.back());
    bool text = false;
    for (const Cell& cell : cells) {
        if (blank(cell.character))
            continue;
        if (background(cell) == base)
            return false;
        text = true;
    }
    return text;
}

std::string LineView::changes(const Screen& screen, Moment moment)
{
    const bool asking = moment == Moment::key_awaited;
    const int last_row = asking ? status_row - 1 : status_row;
    std::string bar;
    std::string rows;
    for (int row = 1; row <= Screen::rows; ++row) {
        const Cells cells = screen.row_cells(row);
        if (m_known && same_row(m_told[static_cast<std::size_t>(row - 1)], cells))
            continue;
        // Copied even if the row is then not told here, so a status row told with the question is
        // not repeated at the next pause.
        std::copy(cells.begin(), cells.end(), m_told[static_cast<std::size_t>(row - 1)].begin());
        if (row > last_row)
            continue;
        const std::string text = row_text(cells, m_glyphs);
        if (text.empty())
            continue;
        if (bar.empty() && selection_bar(cells))
            bar = "> " + text + "\n";
        else
            rows += text + "\n";
    }
    m_known = true;
    if (!asking)
        return bar + rows;
    std::string status = row_text(screen.row_cells(status_row), m_glyphs);
    if (!status.empty())
        status += "\n";
    return bar + rows + status + cursor_line(screen, m_glyphs) + "\n";
}

}  // namespace zuz::frontend::line
