/*
 * Turns text into cells of the screen grid and keeps the cursor in step. print expands its
 * conversions and write takes bytes as they are; both end in put_char, which obeys a control
 * character or stores a cell, and may scroll. Single cells change through store, which counts a
 * row only when the cell differs, while scrolling and clear rewrite the grid directly and count
 * all rows.
 */
#include "platform/pc/screen.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace zuz::platform {

// Filled directly and not through store, so the change counts start at 0.
Screen::Screen() { m_cells.fill(Cell{' ', 0x07}); }

void Screen::move_cursor(int column, int row)
{
    // index does no range check, so the cursor must stay on the grid: (0, 30) becomes column 1,
    // row 25.
    m_column = std::clamp(column, 1, columns);
    m_row = std::clamp(row, 1, rows);
}

void Screen::store(int column, int row, Cell value)
{
    Cell& cell = m_cells[index(column, row)];
    if (cell == value)
        return;
    cell = value;
    ++m_row_changes[static_cast<std::size_t>(row - 1)];
}

void Screen::mark_all_rows()
{
    for (std::uint64_t& changes : m_row_changes)
        ++changes;
}

void Screen::scroll_up()
{
    // The ranges overlap, which std::copy allows here because the target begins before the source.
    std::copy(m_cells.begin() + columns, m_cells.end(), m_cells.begin());
    std::fill(m_cells.end() - columns, m_cells.end(), Cell{' ', m_attribute});
    mark_all_rows();
}

void Screen::line_feed()
{
    if (m_row == rows)
        scroll_up();
    else
        ++m_row;
}

void Screen::put_char(std::uint8_t character)
{
    switch (character) {
    case '\r':
        m_column = 1;
        return;
    case '\n':
        line_feed();
        return;
    case '\b':
        if (m_column > 1)
            --m_column;
        return;
    case '\a':
        return;
    default:
        break;
    }
    store(m_column, m_row, Cell{character, m_attribute});
    // The wrap comes with the byte in column 80, not with the next one: 80 printable bytes written
    // from column 1 of row 25 already scroll the screen.
    if (m_column == columns) {
        m_column = 1;
        line_feed();
    } else {
        ++m_column;
    }
}

void Screen::write(std::string_view text)
{
    for (char c : text)
        put_char(static_cast<std::uint8_t>(c));
}

void Screen::print(std::string_view format, std::initializer_list<FormatArg> args)
{
    auto next_arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            put_char(static_cast<std::uint8_t>(format[i]));
            continue;
        }
        std::size_t width = 0;
        ++i;
        // For "%46c" the width goes 0, 4, 46 and i stops at the 'c'; 45 blanks then go before the
        // character.
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            width = width * 10 + static_cast<std::size_t>(format[i++] - '0');
        assert(i < format.size() && "format ends inside a conversion");
        if (i >= format.size())
            return;
        const char conversion = format[i];
        if (conversion == '%') {
            put_char('%');
            continue;
        }
        assert(next_arg != args.end() && "format has more conversions than arguments");
        if (next_arg == args.end())
            return;
        const FormatArg& arg = *next_arg++;
        std::string value;
        switch (conversion) {
        case 's':
            assert(arg.kind() == FormatArg::Kind::text);
            value = arg.text();
            break;
        case 'c':
            assert(arg.kind() == FormatArg::Kind::character);
            value.assign(1, static_cast<char>(arg.number()));
            break;
        case 'd':
            assert(arg.kind() == FormatArg::Kind::number);
            value = std::to_string(arg.number());
            break;
        default:
            assert(false && "unsupported conversion");
            return;
        }
        for (std::size_t pad = value.size(); pad < width; ++pad)
            put_char(' ');
        write(value);
    }
}

void Screen::clear()
{
    m_cells.fill(Cell{' ', m_attribute});
    mark_all_rows();
    m_column = 1;
    m_row = 1;
}

void Screen::clear_to_end_of_line()
{
    // Storing cell by cell leaves the cursor alone, where put_char would wrap it after column 80.
    for (int column = m_column; column <= columns; ++column)
        store(column, m_row, Cell{' ', m_attribute});
}

}  // namespace zuz::platform
