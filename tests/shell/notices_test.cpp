/*
 * Shows the title screen, the continue question and the reboot notice in fresh sessions and
 * compares the emulated screen afterwards, row by row. Characters are read through a helper that
 * draws boxes in ASCII and drops blanks at the end, colours as one letter a column. Keys have to
 * be typed into a session before the screen that waits for them is called. Screen columns count
 * from 1 and string positions from 0, so column 26 is index 25.
 */
#include "shell/notices.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using testing::TestSession;

// The screen's characters with the box characters drawn as ASCII, so that
// expected screens read at a glance: = for double lines, # for corners and
// tees, | for vertical lines.
std::string plain_row(const TestSession& t, int row)
{
    std::string text;
    for (char c : t.row_text(row)) {
        // A plain char may be signed, and 0xC9 would then be a negative number that matches no
        // case.
        switch (static_cast<unsigned char>(c)) {
        case 0xC9: case 0xBB: case 0xC8: case 0xBC: case 0xCC: case 0xB9: text += '#'; break;
        case 0xCD: text += '='; break;
        case 0xBA: text += '|'; break;
        default: text += c; break;
        }
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(TitleScreen, draws_the_box_at_column_26_and_the_makers_notice_centred_on_column_39)
{
    TestSession t;
    ui::set_normal(t.machine);
    show_title_screen(t.session);
    const std::string pad(25, ' ');
    EXPECT_EQ(plain_row(t, 4), pad + "#=========================#");
    EXPECT_EQ(plain_row(t, 5), pad + "|                         |");
    EXPECT_EQ(plain_row(t, 6), pad + "|       Chromaplane       |");
    EXPECT_EQ(plain_row(t, 7), pad + "|     ZUZ Installation    |");
    EXPECT_EQ(plain_row(t, 8), pad + "|                         |");
    EXPECT_EQ(plain_row(t, 9), pad + "#=========================#");
    EXPECT_EQ(plain_row(t, 10), pad + "|       Version 1.0       |");
    EXPECT_EQ(plain_row(t, 11), pad + "#=========================#");
    // The border and seven blanks make 8, the title's 11 letters stand out, and 8 more columns
    // reach the right border: 27 in all.
    EXPECT_EQ(t.row_attributes(6).substr(25, 27), "nnnnnnnnBBBBBBBBBBBnnnnnnnn");
    for (int row = 13; row <= 16; ++row) {
        const std::string line = plain_row(t, row);
        const std::size_t first = line.find_first_not_of(' ');
        ASSERT_NE(first, std::string::npos) << row;
        const std::size_t length = line.size() - first;
        // The middle column, rounded down: a line of 20 characters has to start in column 30, as
        // 30 + 19 / 2 gives 39.
        EXPECT_EQ(first + 1 + (length - 1) / 2, 39u) << "row " << row << ": " << line;
    }
    EXPECT_NE(plain_row(t, 14).find("All Rights Reserved"), std::string::npos);
    EXPECT_NE(plain_row(t, 15).find("Vellumworks"), std::string::npos);
    EXPECT_EQ(t.machine.screen.cursor_column(), 1);
    EXPECT_EQ(t.machine.screen.cursor_row(), 25);
    EXPECT_EQ(t.console.key_waits, 0);
}

struct ContinueCase {
    const char* typed;
    char answer;
};

TEST(AskContinue, returns_y_n_or_0_and_never_echoes_the_key)
{
    // Enter and Space count as yes, F1 and F7 as 0. In the last case four keys that are no answer
    // are passed over until N comes.
    const ContinueCase cases[] = {
        {"Y", 'Y'},   {"y", 'Y'},      {"<Enter>", 'Y'}, {"<Space>", 'Y'},   {"N", 'N'},
        {"n", 'N'},   {"0", '0'},      {"<F1>", '0'},    {"<F7>", '0'},      {"x9<Up><F2>N", 'N'},
    };
    for (const ContinueCase& c : cases) {
        TestSession t;
        t.console.type(c.typed);
        EXPECT_EQ(ask_continue(t.session), c.answer) << c.typed;
        // Yes stays on the screen even when the answer is N. The prompt is 32 characters long, and
        // column 30, where the cursor rests, holds the Y of Yes.
        EXPECT_EQ(plain_row(t, 25), "Continue installation? (Y/N) Yes") << c.typed;
        EXPECT_EQ(t.row_attributes(25).substr(0, 33), std::string(32, 'B') + "n") << c.typed;
        EXPECT_EQ(t.machine.screen.cursor_column(), 30) << c.typed;
        EXPECT_EQ(t.console.beeps, 1) << c.typed;
        EXPECT_EQ(t.machine.screen.attribute(), ui::normal_colour) << c.typed;
    }
}

TEST(AskContinue, draws_the_warning_box_with_every_row_47_columns_wide)
{
    TestSession t;
    t.console.type("N");
    ask_continue(t.session);
    const std::string pad(17, ' ');
    EXPECT_EQ(plain_row(t, 6), pad + "#" + std::string(45, '=') + "#");
    EXPECT_EQ(plain_row(t, 8), pad + "|               *** WARNING ***               |");
    EXPECT_EQ(plain_row(t, 10), pad + "|    This installation routine will allow     |");
    EXPECT_EQ(plain_row(t, 16), pad + "|    drivers will likely be affected.         |");
    EXPECT_EQ(plain_row(t, 18), pad + "#" + std::string(45, '=') + "#");
    // 17 blanks and 47 columns make 64. Blanks at the end are gone, so another size means a right
    // border missing or out of place.
    for (int row = 6; row <= 18; ++row)
        EXPECT_EQ(plain_row(t, row).size(), 64u) << "row " << row << " ends at column 64";
    EXPECT_EQ(t.row_attributes(8).substr(17, 47), std::string(16, 'n') + std::string(15, 'B') + std::string(16, 'n'));
}

TEST(RebootNotice, singles_out_reboot_and_note_and_takes_any_key_whole)
{
    TestSession t;
    // An arrow key reaches a DOS program as two bytes; if only the first were taken, the second
    // would still be pending at the check below.
    t.console.type("<Down>");
    show_reboot_notice(t.session);
    const std::string pad(17, ' ');
    EXPECT_EQ(plain_row(t, 4), pad + "#" + std::string(45, '=') + "#");
    EXPECT_EQ(plain_row(t, 8), pad + "|    If you changed the output device, you    |");
    EXPECT_EQ(plain_row(t, 9), pad + "|    must REBOOT your system.                 |");
    EXPECT_EQ(plain_row(t, 11), pad + "|    NOTE:  Changing a device parameter       |");
    EXPECT_EQ(plain_row(t, 12), pad + "|    does not require a system reboot.        |");
    EXPECT_EQ(plain_row(t, 14), pad + "#" + std::string(45, '=') + "#");
    EXPECT_EQ(t.row_attributes(9).substr(22, 12), "nnnnnBBBBBBn");
    EXPECT_EQ(t.row_attributes(11).substr(22, 6), "BBBBBn");
    EXPECT_EQ(plain_row(t, 25), "Press a key to continue.");
    EXPECT_EQ(t.console.beeps, 1);
    EXPECT_FALSE(t.machine.keyboard.read_pending_byte().has_value());
    EXPECT_EQ(t.machine.screen.attribute(), ui::normal_colour);
}

}  // namespace
}  // namespace zuz
