/*
 * Exercises the text screen as a grid of character and attribute cells whose columns and rows
 * count from 1, 80 across and 25 down. The tests build a fresh screen, move the cursor, set an
 * attribute and write, then read back cells, cursor and attribute. The cases go from plain writes
 * through control characters, wrapping and scrolling to erasing and formatted printing. The last
 * group watches the per-row change counters by comparing them before and after one action, so a
 * row must count when its cells change and stay still when a write leaves them as they were.
 */
#include "platform/pc/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zuz::platform {
namespace {

// Both ends are inclusive and count from 1, so columns 5 to 7 give three characters. Blanks are
// kept, which lets a test see erased cells as spaces.
std::string row_text(const Screen& screen, int row, int from = 1, int to = Screen::columns)
{
    std::string text;
    for (int column = from; column <= to; ++column)
        text += static_cast<char>(screen.cell(column, row).character);
    return text;
}

TEST(Screen, starts_blank_in_grey_on_black_with_the_cursor_home)
{
    Screen screen;
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.attribute(), 0x07);
    EXPECT_EQ(screen.cell(80, 25), (Cell{' ', 0x07}));
}

TEST(Screen, writing_stores_the_current_attribute_and_moves_on)
{
    Screen screen;
    screen.move_cursor(10, 3);
    screen.set_attribute(0x1F);
    screen.write("ab");
    EXPECT_EQ(screen.cell(10, 3), (Cell{'a', 0x1F}));
    EXPECT_EQ(screen.cell(11, 3), (Cell{'b', 0x1F}));
    EXPECT_EQ(screen.cursor_column(), 12);
    // The cursor now stands on column 12, which was not written. The result is that cell's own
    // 0x07 and not the 0x1F set for coming writes.
    EXPECT_EQ(screen.attribute_under_cursor(), 0x07);
}

TEST(Screen, control_characters_move_the_cursor_without_erasing)
{
    Screen screen;
    screen.move_cursor(5, 2);
    // Three letters take the cursor from column 5 to 8 and three backspaces bring it back to 5,
    // with the letters still in place.
    screen.write("Yes\b\b\b");
    EXPECT_EQ(screen.cursor_column(), 5);
    EXPECT_EQ(row_text(screen, 2, 5, 7), "Yes");
    screen.write("\n");
    EXPECT_EQ(screen.cursor_column(), 5);
    EXPECT_EQ(screen.cursor_row(), 3);
    screen.write("\r");
    EXPECT_EQ(screen.cursor_column(), 1);
    screen.write("\b");
    EXPECT_EQ(screen.cursor_column(), 1) << "backspace stops at column 1";
}

TEST(Screen, writing_in_column_80_wraps_to_the_next_row)
{
    Screen screen;
    screen.move_cursor(79, 4);
    screen.write("xyz");
    EXPECT_EQ(screen.cell(79, 4).character, 'x');
    EXPECT_EQ(screen.cell(80, 4).character, 'y');
    EXPECT_EQ(screen.cell(1, 5).character, 'z');
    EXPECT_EQ(screen.cursor_column(), 2);
    EXPECT_EQ(screen.cursor_row(), 5);
}

TEST(Screen, wrapping_past_the_last_row_scrolls_up_with_a_blank_row_in_the_current_attribute)
{
    Screen screen;
    screen.move_cursor(1, 1);
    screen.write("top");
    screen.move_cursor(1, 2);
    screen.write("second");
    screen.set_attribute(0x17);
    screen.move_cursor(80, 25);
    // The wrap happens as soon as column 80 is filled, not at the next character. On row 25 that
    // scrolls at once: "second" goes from row 2 to row 1, the "!" from row 25 to row 24, and the
    // new row 25 is blank in 0x17.
    screen.write("!");
    EXPECT_EQ(row_text(screen, 1, 1, 6), "second");
    EXPECT_EQ(screen.cell(80, 24).character, '!');
    EXPECT_EQ(screen.cell(1, 25), (Cell{' ', 0x17}));
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 25);

    screen.write("\n");
    EXPECT_EQ(screen.cell(80, 23).character, '!') << "a line feed on row 25 scrolls too";
}

TEST(Screen, clear_to_end_of_line_keeps_the_cursor)
{
    Screen screen;
    screen.move_cursor(1, 25);
    screen.write("Selection: 0");
    screen.set_attribute(0x1F);
    screen.move_cursor(5, 25);
    screen.clear_to_end_of_line();
    // Erasing starts in the cursor's own cell: from column 5 on, "Selection: 0" loses everything
    // after "Sele". Column 4 keeps its old attribute.
    EXPECT_EQ(row_text(screen, 25, 1, 6), "Sele  ");
    EXPECT_EQ(screen.cell(80, 25), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen.cell(4, 25).attribute, 0x07);
    EXPECT_EQ(screen.cursor_column(), 5);
}

TEST(Screen, clear_fills_the_current_attribute_and_homes_the_cursor)
{
    Screen screen;
    screen.write("text");
    screen.set_attribute(0x17);
    screen.move_cursor(40, 12);
    screen.clear();
    EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 0x17}));
    EXPECT_EQ(screen.cell(80, 25), (Cell{' ', 0x17}));
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 1);
}

struct FormatCase {
    const char* format;
    // The list only refers to its elements, which live as long as the case that was initialised
    // with them. Use the cases in place, by reference.
    std::initializer_list<FormatArg> args;
    const char* shown;
};

TEST(Screen, formatted_writes)
{
    // The text holds conversions of its own, so the first case fails if inserted text is scanned
    // again for "%s" or "%d".
    const std::string user_text = "c:\\100%s%d\\x";
    const FormatCase cases[] = {
        {"%s does not exist.  Create? (Y/N) ", {user_text}, "c:\\100%s%d\\x does not exist.  Create? (Y/N) "},
        {"%c:\\", {'D'}, "D:\\"},
        {"[%d] [%d]", {105, -1}, "[105] [-1]"},
        {"%c%4cab%4c%c", {'|', ' ', ' ', '|'}, "|    ab    |"},
        {"%5c|", {'x'}, "    x|"},
        {"%6s|", {"ab"}, "    ab|"},
        {"100%%", {}, "100%"},
    };
    for (const FormatCase& c : cases) {
        Screen screen;
        screen.print(c.format, c.args);
        const std::string expected = c.shown;
        EXPECT_EQ(row_text(screen, 1, 1, static_cast<int>(expected.size())), expected) << c.format;
        EXPECT_EQ(screen.cursor_column(), static_cast<int>(expected.size()) + 1) << c.format;
    }
}

TEST(Screen, a_wide_character_field_is_filled_with_blanks_before_the_character)
{
    Screen screen;
    // A width of 46 means 45 blanks and then the character: columns 2 to 46 are blank, the bar is
    // in 47 and the cursor ends on 48. The byte 0xBA is negative where char is signed, yet the
    // cell must hold 0xBA.
    screen.print("%c%46c", {'\xBA', '\xBA'});
    EXPECT_EQ(screen.cell(1, 1).character, 0xBA);
    EXPECT_EQ(screen.cell(2, 1).character, ' ');
    EXPECT_EQ(screen.cell(47, 1).character, 0xBA);
    EXPECT_EQ(screen.cursor_column(), 48);
}

// The rows whose change count moved while `change` ran on a screen that
// shows "Selection: 0" in row 25 and "Menu" in row 1, as row numbers.
std::vector<int> rows_changed_by(void (*change)(Screen&))
{
    Screen screen;
    screen.write("Menu");
    screen.move_cursor(1, 25);
    // The backspace leaves the cursor on the 0 in column 12, so a case that writes "0\b" puts the
    // same digit into the same cell.
    screen.write("Selection: 0\b");
    std::array<std::uint64_t, Screen::rows> before{};
    for (int row = 1; row <= Screen::rows; ++row)
        before[static_cast<std::size_t>(row - 1)] = screen.row_changes(row);
    change(screen);
    std::vector<int> changed;
    for (int row = 1; row <= Screen::rows; ++row)
        if (screen.row_changes(row) != before[static_cast<std::size_t>(row - 1)])
            changed.push_back(row);
    return changed;
}

struct RowChangeCase {
    const char* name;
    void (*change)(Screen&);
    std::vector<int> rows;
};

TEST(Screen, rows_count_their_changes_and_only_their_changes)
{
    // The cases start with the cursor on the digit and attribute 0x07. Erasing from column 20
    // finds cells that are already blank in 0x07 and counts nothing, while erasing from column 3
    // removes text.
    const RowChangeCase cases[] = {
        {"the default digit written again", [](Screen& s) { s.write("0\b"); }, {}},
        {"another digit", [](Screen& s) { s.write("1\b"); }, {25}},
        {"the same digit in another colour", [](Screen& s) { s.set_attribute(0x1F); s.write("0"); }, {25}},
        {"cursor moves and attribute changes", [](Screen& s) { s.move_cursor(5, 5); s.set_attribute(0x17); }, {}},
        {"erasing blanks", [](Screen& s) { s.move_cursor(20, 25); s.clear_to_end_of_line(); }, {}},
        {"erasing text", [](Screen& s) { s.move_cursor(3, 25); s.clear_to_end_of_line(); }, {25}},
        {"a wrap into the next row", [](Screen& s) { s.move_cursor(80, 3); s.write("ab"); }, {3, 4}},
    };
    for (const RowChangeCase& c : cases)
        EXPECT_EQ(rows_changed_by(c.change), c.rows) << c.name;
}

TEST(Screen, clearing_and_scrolling_count_as_changes_of_every_row)
{
    std::vector<int> every_row;
    for (int row = 1; row <= Screen::rows; ++row)
        every_row.push_back(row);
    // Rows 2 to 24 are blank in 0x07 before and after the clear, so here a row counts even though
    // its cells end up equal.
    EXPECT_EQ(rows_changed_by([](Screen& s) { s.clear(); }), every_row);
    EXPECT_EQ(rows_changed_by([](Screen& s) { s.move_cursor(1, 25); s.write("\n"); }), every_row);
}

TEST(Screen, row_cells_are_the_row_in_column_order)
{
    Screen screen;
    screen.move_cursor(79, 2);
    screen.write("ab");
    // The cells are indexed from 0, so column 79 is at index 78.
    const auto cells = screen.row_cells(2);
    EXPECT_EQ(cells[0], screen.cell(1, 2));
    EXPECT_EQ(cells[78].character, 'a');
    EXPECT_EQ(cells[79].character, 'b');
}

}  // namespace
}  // namespace zuz::platform
