/*
 * Checks the editing of a text in place on row 25, from the cursor's column on. A test fills a
 * Buffer, moves the cursor to start_column, scripts the keys and calls edit_line, which changes
 * the buffer and the screen together. Afterwards the result, the buffer, the row, the cursor and
 * the beeps are compared. The cursor must be placed before the call, because its column fixes both
 * where the text appears and how much of it fits.
 */
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "support/test_machine.h"
#include "ui/screen_conventions.h"

namespace zuz::ui {
namespace {

using testing::TestMachine;

// A zero-terminated text of at most Size - 1 characters, as the editor's
// callers hand it their buffers.
template <std::size_t Size>
struct Buffer {
    // A longer initial text is cut to capacity(), which keeps the last byte free for the
    // terminating zero: Buffer<5> holds at most four characters.
    explicit Buffer(std::string_view initial = {})
    {
        const std::size_t length = std::min(initial.size(), capacity());
        std::copy_n(initial.begin(), length, bytes.begin());
        bytes[length] = '\0';
    }
    static constexpr std::size_t capacity() { return Size - 1; }
    char* data() { return bytes.data(); }
    // The view ends at the first zero, so view() and size() follow what the editor left in the
    // bytes, not what was put in at first.
    std::string_view view() const { return bytes.data(); }
    std::size_t size() const { return view().size(); }

    std::array<char, Size> bytes{};
};

struct EditCase {
    const char* name;
    const char* initial;
    const char* keys;
    // 0 when the text was accepted with <Enter>, 1 when it was abandoned with <F1>.
    int result;
    const char* text;    // the buffer afterwards
    int cursor_column;   // the field starts at column 25
    const char* shown;   // row 25 from column 25, trailing blanks cut
};

constexpr int start_column = 25;

// Screen columns count from 1 and string positions from 0, hence the minus one. On a blank field
// find_last_not_of gives npos, and npos + 1 is 0, so the whole string is erased and the result is
// empty.
std::string shown_from_start(const TestMachine& t)
{
    std::string row = t.row_text(25).substr(start_column - 1);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

TEST(EditLine, keys_edit_the_text_as_the_status_line_shows_it)
{
    // The cursor column is 25 plus the characters left of the cursor. For "ABCD" with
    // <Ins><Right>xy, the cursor passes A, x and y replace B and C, and it ends at 25 + 3 = 28.
    // After <F1> the buffer is empty, but the typed text stays on the screen.
    const EditCase cases[] = {
        {"enter keeps the initial text", "C:\\CP10\\ZUZ", "<Enter>", 0, "C:\\CP10\\ZUZ", 25, "C:\\CP10\\ZUZ"},
        {"typing at once inserts before the initial text", "A:\\", "b<Enter>", 0, "bA:\\", 26, "bA:\\"},
        {"end then typing appends", "A:\\", "<End>x<Enter>", 0, "A:\\x", 29, "A:\\x"},
        {"ctrl+end at the start empties and editing goes on", "A:\\", "<C-End>d:\\<Enter>", 0, "d:\\", 28, "d:\\"},
        {"ctrl+end in the middle cuts the rest", "C:\\CP10\\ZUZ", "<Right><Right><Right><C-End><Enter>", 0, "C:\\", 28,
         "C:\\"},
        {"backspace at the start changes nothing", "AB", "<BS><Enter>", 0, "AB", 25, "AB"},
        {"backspace removes the character left of the cursor", "ABC", "<End><Left><BS><Enter>", 0, "AC", 26, "AC"},
        {"del at the end changes nothing", "AB", "<End><Del><Enter>", 0, "AB", 27, "AB"},
        {"del removes the character under the cursor", "ABC", "<Right><Del><Enter>", 0, "AC", 26, "AC"},
        {"overtype replaces in the middle", "ABCD", "<Ins><Right>xy<Enter>", 0, "AxyD", 28, "AxyD"},
        {"overtype appends at the end", "AB", "<Ins><End>cd<Enter>", 0, "ABcd", 29, "ABcd"},
        {"ins twice is insert again", "AB", "<Ins><Ins>x<Enter>", 0, "xAB", 26, "xAB"},
        {"home returns to the start", "ABC", "<End><Home>x<Enter>", 0, "xABC", 26, "xABC"},
        {"left and right stop at the ends", "AB", "<Left><Right><Right><Right>x<Enter>", 0, "ABx", 28, "ABx"},
        {"f1 abandons with an empty text and the cursor at the start", "A:\\", "<End>zz<F1>", 1, "", 25, "A:\\zz"},
        {"f7, esc, tab, tilde and other extended keys are ignored", "A", "<F7><Esc><Tab>~<Up><PgDn><F2><Enter>", 0, "A",
         25, "A"},
        {"an empty text: moves change nothing, typing appends", "", "<Home><End><Left><Right><BS><Del>ab<Enter>", 0,
         "ab", 27, "ab"},
        {"an empty text accepted with enter", "", "<Enter>", 0, "", 25, ""},
        {"lower case is kept", "", "c:\\plots<Enter>", 0, "c:\\plots", 33, "c:\\plots"},
    };
    for (const EditCase& c : cases) {
        TestMachine t;
        Buffer<200> buffer(c.initial);
        t.machine.screen.move_cursor(start_column, 25);
        t.console.type(c.keys);
        EXPECT_EQ(edit_line(t.machine, buffer.data(), buffer.capacity()), c.result) << c.name;
        EXPECT_EQ(buffer.view(), c.text) << c.name;
        EXPECT_EQ(t.machine.screen.cursor_column(), c.cursor_column) << c.name;
        EXPECT_EQ(t.machine.screen.cursor_row(), 25) << c.name;
        EXPECT_EQ(shown_from_start(t), c.shown) << c.name;
        // Moving or deleting against an end of the text is silent; the beep is kept for a
        // character that finds no room.
        EXPECT_EQ(t.console.beeps, 0) << c.name;
        EXPECT_FALSE(t.console.keys_left()) << c.name;
    }
}

TEST(EditLine, the_cursor_starts_on_the_first_character_of_the_initial_text)
{
    TestMachine t;
    Buffer<200> buffer("A:\\");
    t.machine.screen.move_cursor(start_column, 25);
    t.console.type("<Enter>");
    int column_at_first_wait = 0;
    // The only wait is for the first key; the cursor then stands at the start.
    edit_line(t.machine, buffer.data(), buffer.capacity());
    // The three characters fill columns 25 to 27, so a cursor left behind the drawn text would be
    // in column 28.
    column_at_first_wait = t.machine.screen.cursor_column();
    EXPECT_EQ(column_at_first_wait, start_column);
}

TEST(EditLine, writes_in_the_colour_it_finds)
{
    TestMachine t;
    Buffer<200> buffer("ab");
    t.machine.screen.move_cursor(start_column, 25);
    set_bright(t.machine);
    t.console.type("x<Enter>");
    edit_line(t.machine, buffer.data(), buffer.capacity());
    // The text is now "xab" in columns 25 to 27. The '.' after it is attribute 0x07, so the editor
    // has not coloured the cell behind the text.
    EXPECT_EQ(t.row_attributes(25).substr(start_column - 1, 4), "BBB.");
    EXPECT_EQ(t.machine.screen.attribute(), bright_colour);
}

TEST(EditLine, a_full_text_refuses_more_with_the_beep)
{
    TestMachine t;
    Buffer<5> buffer("abcd");
    t.machine.screen.move_cursor(start_column, 25);
    // Inserting x at the start and y at the end finds all four places taken, which gives the two
    // beeps. After <Ins> the z replaces the a, which needs no new place and so is silent.
    t.console.type("x<End>y<Ins><Home>z<Enter>");
    EXPECT_EQ(edit_line(t.machine, buffer.data(), buffer.capacity()), 0);
    EXPECT_EQ(buffer.view(), "zbcd") << "overtype inside a full text still works";
    EXPECT_EQ(t.console.beeps, 2);
}

TEST(EditLine, the_field_ends_before_column_80_so_the_screen_never_scrolls)
{
    TestMachine t;
    Buffer<200> buffer;
    t.machine.screen.move_cursor(1, 24);
    t.machine.screen.write("row 24 stays");
    t.machine.screen.move_cursor(start_column, 25);
    // The buffer could take 199 characters, so the limit here is the screen: columns 25 to 79 hold
    // 55, and the other 5 of the 60 beep. The cursor may rest in column 80, but no character is
    // put there.
    t.console.type(std::string(60, 'x') + "<Enter>");
    EXPECT_EQ(edit_line(t.machine, buffer.data(), buffer.capacity()), 0);
    EXPECT_EQ(buffer.size(), 55u) << "columns 25 to 79";
    EXPECT_EQ(t.console.beeps, 5);
    EXPECT_EQ(t.row_text(24).substr(0, 12), "row 24 stays");
    EXPECT_EQ(t.machine.screen.cursor_column(), 80);
    EXPECT_EQ(t.machine.screen.cell(80, 25).character, ' ');
}

TEST(EditLine, a_longer_initial_text_than_the_field_holds_is_cut_to_fit)
{
    TestMachine t;
    Buffer<200> buffer(std::string(150, 'p'));
    t.machine.screen.move_cursor(start_column, 25);
    t.console.type("<Enter>");
    EXPECT_EQ(edit_line(t.machine, buffer.data(), buffer.capacity()), 0);
    // The 150 characters fit the buffer, so it is the field that cuts them to 55. The cut is made
    // in the caller's buffer too: accepting at once with <Enter> does not bring the rest back.
    EXPECT_EQ(buffer.size(), 55u);
    EXPECT_EQ(t.machine.screen.cursor_row(), 25);
    EXPECT_EQ(t.row_text(1), std::string(80, ' ')) << "nothing scrolled";
}

}  // namespace
}  // namespace zuz::ui
