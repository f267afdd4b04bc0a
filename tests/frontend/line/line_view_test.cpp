/*
 * Checks the text that a view makes of successive screens. A LineView remembers what it told last:
 * its first call to changes gives the rows that have text, later calls the rows that differ, and a
 * call that awaits a key ends with the question and the cursor's place. Tests of changes therefore
 * make their calls in sequence on one view, and a new view starts from a full telling. Two
 * helpers, for a row's text and for a selection bar, are also checked on single rows.
 */
#include "frontend/line/line_view.h"

#include <gtest/gtest.h>

#include <string>

namespace zuz::frontend::line {
namespace {

using platform::Screen;
using terminal::GlyphSet;

constexpr std::uint8_t normal = 0x17;  // light grey on blue
constexpr std::uint8_t bright = 0x1F;

// A menu as the installer draws one: a double box around a title, two
// items whose values stand in a column of their own, a status line.
Screen menu_screen()
{
    Screen screen;
    screen.set_attribute(normal);
    screen.clear();
    screen.move_cursor(20, 2);
    screen.write("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    screen.move_cursor(20, 3);
    screen.write("\xBA Title \xBA");
    screen.move_cursor(20, 4);
    screen.write("\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    screen.move_cursor(5, 6);
    screen.write("1 - Name                           Epson LQ 2500");
    screen.move_cursor(5, 8);
    screen.write("2 - Port                           LPT1:");
    screen.move_cursor(1, 25);
    screen.set_attribute(bright);
    screen.write("Continue? (Y/N) Yes");
    // "Continue? (Y/N) " takes 16 columns, so column 17 is the Y of "Yes", and the view names that
    // word.
    screen.move_cursor(17, 25);
    return screen;
}

TEST(LineView, tells_the_whole_screen_first_without_its_box_lines)
{
    LineView view(GlyphSet::unicode);
    // The top and bottom of the box vanish whole and its sides are cut from the title row, while
    // the wide gap before a value shrinks to two spaces.
    EXPECT_EQ(view.changes(menu_screen(), Moment::key_awaited),
              "Title\n"
              "1 - Name  Epson LQ 2500\n"
              "2 - Port  LPT1:\n"
              "Continue? (Y/N) Yes\n"
              "cursor on \"Yes\", column 17\n");
}

TEST(LineView, then_only_the_rows_that_changed_and_the_question_again)
{
    LineView view(GlyphSet::unicode);
    Screen screen = menu_screen();
    view.changes(screen, Moment::key_awaited);
    // A refused key changes nothing: only the question is told again.
    EXPECT_EQ(view.changes(screen, Moment::key_awaited), "Continue? (Y/N) Yes\ncursor on \"Yes\", column 17\n");
    // The value of item 2 begins at column 40, so this overwrites "LPT1:" and makes row 8 a
    // changed row.
    screen.move_cursor(40, 8);
    screen.write("COM1:   ");
    screen.move_cursor(1, 25);
    screen.clear_to_end_of_line();
    // The space after "Port:" is dropped from the told text but still counts for the cursor, which
    // ends at column 7.
    screen.write("Port: ");
    EXPECT_EQ(view.changes(screen, Moment::key_awaited), "2 - Port  COM1:\nPort:\ncursor after \"Port:\", column 7\n");
}

TEST(LineView, a_pause_tells_the_rows_and_no_question)
{
    LineView view(GlyphSet::unicode);
    Screen screen = menu_screen();
    view.changes(screen, Moment::key_awaited);
    screen.move_cursor(1, 25);
    screen.clear_to_end_of_line();
    screen.write("Invalid entry.  Must include full path name.");
    EXPECT_EQ(view.changes(screen, Moment::pause), "Invalid entry.  Must include full path name.\n");
    // The pause before this one already told the row, so the same screen gives nothing more.
    EXPECT_EQ(view.changes(screen, Moment::pause), "");
    // A row cleared to blank has nothing to tell.
    screen.clear();
    EXPECT_EQ(view.changes(screen, Moment::pause), "");
}

TEST(LineView, the_cursor_is_placed_by_the_text_around_it)
{
    struct Case {
        const char* row_text;
        int column;
        int row;
        const char* told;
    };
    // The prompt with its space is 24 characters, so the path starts at column 25 and the four
    // characters of "c:\t" end at 28, which puts column 29 after them. The row is named for row 3
    // but not for row 25.
    const Case cases[] = {
        {"Enter ZUZ drivers path: C:\\CP10", 25, 25, "cursor on \"C:\\CP10\", column 25"},
        {"Enter ZUZ drivers path: c:\\t", 29, 25, "cursor after \"c:\\t\", column 29"},
        {"", 1, 25, "cursor at column 1"},
        {"Name: x", 9, 3, "cursor after \"x\", column 9, row 3"},
    };
    for (const Case& c : cases) {
        Screen screen;
        screen.move_cursor(1, c.row);
        screen.write(c.row_text);
        screen.move_cursor(c.column, c.row);
        LineView view(GlyphSet::unicode);
        const std::string told = view.changes(screen, Moment::key_awaited);
        EXPECT_EQ(told.substr(told.rfind("cursor")), std::string(c.told) + "\n") << c.row_text;
    }
}

TEST(LineView, characters_are_the_terminals_own_and_never_a_control)
{
    Screen screen;
    // e acute, a zero byte, a smiling face, an escape byte, a shade.
    const std::string row = std::string("Caf\x82") + '\0' + "x \x01 \x1B[31m \xB1";
    // The zero byte was joined on as a char, since a literal would end there as a C string; here
    // it goes into a cell like the other bytes.
    for (const char c : row)
        screen.put_char(static_cast<std::uint8_t>(c));
    // The zero byte reads as a space, and the shade at the end is left out together with the space
    // before it.
    EXPECT_EQ(row_text(screen.row_cells(1), GlyphSet::unicode), "Caf\xC3\xA9 x \xE2\x98\xBA \xE2\x86\x90[31m");
    EXPECT_EQ(row_text(screen.row_cells(1), GlyphSet::line_drawing), "Caf? x ? ?[31m");
}

TEST(LineView, a_selection_bar_is_told_first_and_marked)
{
    Screen screen = menu_screen();
    // Item 2 on a light grey bar, the rest of its row blue.
    screen.move_cursor(5, 8);
    screen.set_attribute(0x70);
    screen.write("2 - Port                           LPT1:");
    EXPECT_FALSE(selection_bar(screen.row_cells(6)));
    EXPECT_TRUE(selection_bar(screen.row_cells(8)));
    EXPECT_FALSE(selection_bar(screen.row_cells(10)));  // blank
    LineView view(GlyphSet::unicode);
    const std::string told = view.changes(screen, Moment::key_awaited);
    // The inner find gives the first newline and the outer one the second, so two lines are
    // compared: the bar's row comes ahead of the title although it stands lower on the screen.
    EXPECT_EQ(told.substr(0, told.find('\n', told.find('\n') + 1) + 1), "> 2 - Port  LPT1:\nTitle\n");
}

}  // namespace
}  // namespace zuz::frontend::line
