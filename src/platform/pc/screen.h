// The PC text screen: 80 columns by 25 rows of cells, each a code page 437
// character byte and an attribute byte, with one cursor and one current
// attribute.
//
// Positions are (column, row), both counted from 1 at the top left.
// Writing follows the console's teletype rules:
//   - a printable byte is stored at the cursor in the current attribute and
//     the cursor moves one column right;
//   - writing in column 80 wraps the cursor to column 1 of the next row, and
//     a wrap below row 25 scrolls the whole screen up one row, the new bottom
//     row blank in the current attribute;
//   - '\r' moves to column 1, '\n' moves down one row in the same column
//     (scrolling at the bottom), '\b' moves one column left without erasing
//     and stops at column 1.
// Clearing fills cells with blanks in the current attribute. The screen only
// models the cells; front ends read it and decide what to send to a terminal.
//
// Each row carries a change count that grows whenever one of its cells may
// have changed: storing a cell that differs from the one there, clearing,
// scrolling. A front end notes the counts of the rows it has shown and looks
// again only at rows whose count has moved on; rewriting a row as it stands
// (a prompt's default written again after a refused key) moves nothing.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zuz::platform {

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// One argument of a formatted write. Text that came from a user or a file is
// only ever passed as an argument, so its '%' signs are never interpreted.
class FormatArg {
public:
    FormatArg(std::string_view text) : m_kind(Kind::text), m_text(text) {}
    FormatArg(const char* text) : m_kind(Kind::text), m_text(text) {}
    FormatArg(const std::string& text) : m_kind(Kind::text), m_text(text) {}
    FormatArg(char character) : m_kind(Kind::character), m_number(static_cast<unsigned char>(character)) {}
    FormatArg(int number) : m_kind(Kind::number), m_number(number) {}

    enum class Kind { text, character, number };
    Kind kind() const { return m_kind; }
    std::string_view text() const { return m_text; }
    int number() const { return m_number; }

private:
    Kind m_kind;
    std::string_view m_text;
    int m_number = 0;
};

class Screen {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    Screen();

    void move_cursor(int column, int row);
    int cursor_column() const { return m_column; }
    int cursor_row() const { return m_row; }

    void set_attribute(std::uint8_t attribute) { m_attribute = attribute; }
    std::uint8_t attribute() const { return m_attribute; }
    std::uint8_t attribute_under_cursor() const { return cell(m_column, m_row).attribute; }

    // Writes bytes as they stand (no format interpretation).
    void put_char(std::uint8_t character);
    void write(std::string_view text);

    // printf-like: %s, %c, %d, %%, each with an optional field width that
    // right-aligns the value ("%46c" is a character in 46 columns).
    void print(std::string_view format, std::initializer_list<FormatArg> args = {});

    void clear();
    void clear_to_end_of_line();

    const Cell& cell(int column, int row) const { return m_cells[index(column, row)]; }
    // Columns 1 to 80 of a row, in order.
    std::span<const Cell, columns> row_cells(int row) const
    {
        return std::span<const Cell, columns>(&m_cells[index(1, row)], columns);
    }
    // Grows whenever a cell of the row may have changed; never goes back.
    std::uint64_t row_changes(int row) const { return m_row_changes[static_cast<std::size_t>(row - 1)]; }

private:
    static int index(int column, int row) { return (row - 1) * columns + (column - 1); }
    void store(int column, int row, Cell value);
    void mark_all_rows();
    void line_feed();
    void scroll_up();

    std::array<Cell, columns * rows> m_cells{};
    std::array<std::uint64_t, rows> m_row_changes{};
    int m_column = 1;
    int m_row = 1;
    std::uint8_t m_attribute = 0x07;
};

}  // namespace zuz::platform
