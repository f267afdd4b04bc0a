/*
 * Records the screen's text, attributes and cursor during a run, and builds the expected rows that
 * a test compares them with afterwards. Rows and columns count from 1 as on the screen, while the
 * strings and vectors behind them count from 0.
 */
#include "support/screen_look.h"

#include <gtest/gtest.h>

namespace zuz::testing {

Seen screen_now(const TestMachine& t)
{
    Seen now;
    for (int row = 1; row <= platform::Screen::rows; ++row) {
        now.text.push_back(t.row_text(row));
        now.attributes.push_back(t.row_attributes(row));
    }
    now.cursor_column = t.machine.screen.cursor_column();
    now.cursor_row = t.machine.screen.cursor_row();
    return now;
}

void look(TestMachine& t, std::vector<Seen>& seen)
{
    // Queued among the keys, so its place between calls of type() decides which wait is noted.
    // Both references must stay valid until then.
    t.console.then([&t, &seen] { seen.push_back(screen_now(t)); });
}

void expect_rows(const Seen& seen, std::span<const ExpectedRow> rows)
{
    for (const ExpectedRow& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(seen.row(row.row), row.text);
        EXPECT_EQ(seen.attribute_row(row.row), row.attributes);
    }
}

std::string padded(std::string text)
{
    // Also cuts text that is longer than the row.
    text.resize(platform::Screen::columns, ' ');
    return text;
}

std::string bright_at(std::initializer_list<std::pair<int, int>> ranges)
{
    std::string row(platform::Screen::columns, 'n');
    for (const auto& [from, to] : ranges)
        for (int column = from; column <= to; ++column)
            row[column - 1] = 'B';
    return row;
}

std::string at_column(int column, std::string_view left, std::string_view right)
{
    std::string row(left);
    // A `left` that reaches `column` is cut: for column 5, "abcdef" keeps "abcd".
    row.resize(column - 1, ' ');
    return padded(row + std::string(right));
}

}  // namespace zuz::testing
