/*
 * Checks the key, sound and message habits that the screens share. The tests go from single keys
 * (read_key, key_filter) to loops that wait for an accepted key, and on to whole prompts and
 * messages. An extended key arrives as a zero byte followed by a scan code, so several tests make
 * sure that both bytes are taken; a scan code left behind would be read as the next key.
 */
#include "ui/screen_conventions.h"

#include <gtest/gtest.h>

#include <array>

#include "support/test_machine.h"

namespace zuz::ui {
namespace {

using testing::TestMachine;

// A 0 in the expected bytes stands for an extended key without a meaning here. The name differs
// from KeyCase because a struct of that name would hide the one passed to read_key below.
struct KeyCase_ {
    const char* typed;
    std::uint8_t upper;     // what read_key gives
    std::uint8_t as_typed;  // what read_key gives without upper-casing
};

TEST(ReadKey, upper_cases_letters_and_turns_f1_and_f7_into_the_0_key)
{
    const KeyCase_ cases[] = {
        {"s", 'S', 's'},   {"S", 'S', 'S'},    {"5", '5', '5'},     {"<F1>", '0', '0'},
        {"<F7>", '0', '0'}, {"<F2>", 0, 0},    {"<Up>", 0, 0},      {"<Home>", 0, 0},
        {"<Enter>", 0x0D, 0x0D}, {"<Space>", ' ', ' '}, {"<Esc>", 0x1B, 0x1B}, {"z", 'Z', 'z'},
    };
    for (const KeyCase_& c : cases) {
        TestMachine t;
        t.console.type(c.typed);
        // Typed twice, once for each of the two readings below.
        t.console.type(c.typed);
        EXPECT_EQ(read_key(t.machine), c.upper) << c.typed;
        EXPECT_EQ(read_key(t.machine, KeyCase::as_typed), c.as_typed) << c.typed;
        EXPECT_FALSE(t.machine.keyboard.read_pending_byte().has_value())
            << c.typed << ": an extended key is read whole";
    }
}

TEST(KeyFilter, passes_non_zero_bytes_and_reads_the_scan_code_of_a_zero_byte)
{
    TestMachine t;
    EXPECT_EQ(key_filter(t.machine, 'A'), 'A');
    EXPECT_EQ(key_filter(t.machine, 0), 0) << "no scan code waiting";
    t.console.type("<F7>");
    // The caller has already taken the zero byte, so key_filter has only the scan code left to
    // fetch; it turns that of <F7> into '0'.
    EXPECT_EQ(t.machine.keyboard.read_byte(), 0);
    EXPECT_EQ(key_filter(t.machine, 0), '0');
}

TEST(Beep, sounds_once_for_half_a_second_without_a_pause)
{
    TestMachine t;
    beep(t.machine);
    EXPECT_EQ(t.console.beeps, 1);
    // pauses_ms records only waits with the speaker silent, so the time the tone itself lasts does
    // not appear in it.
    EXPECT_TRUE(t.console.pauses_ms.empty());
    EXPECT_FALSE(t.machine.clock.tone_sounding());
}

TEST(SelectionLoop, ignores_keys_outside_the_accept_set_and_keeps_the_default_under_the_cursor)
{
    TestMachine t;
    t.machine.screen.move_cursor(12, 25);
    t.machine.screen.set_attribute(bright_colour);
    // 9 and x are outside the accept set, and <Up> and <F2> have no meaning, so only 3 ends the
    // loop. Five keys make five waits: the scan code of an extended key is not waited for
    // separately.
    t.console.type("9<Up><F2>x3");
    EXPECT_EQ(selection_loop(t.machine, "0123\r "), '3');
    EXPECT_EQ(t.console.key_waits, 5);
    EXPECT_EQ(t.machine.screen.cell(12, 25).character, '0') << "the key is never echoed";
    EXPECT_EQ(t.machine.screen.cell(12, 25).attribute, bright_colour);
    EXPECT_EQ(t.machine.screen.cursor_column(), 12);
    EXPECT_EQ(t.machine.screen.attribute(), normal_colour);
}

TEST(SelectionLoop, f1_and_f7_answer_as_0_and_a_default_digit_can_be_other_than_0)
{
    TestMachine t;
    t.console.type("<F1><F7>");
    EXPECT_EQ(selection_loop(t.machine, "012\r "), '0');
    // The default is only what is shown: <F7> still answers '0' while '1' stands under the cursor.
    // Both loops use cell (1, 1), as the first leaves the cursor where it was.
    EXPECT_EQ(selection_loop(t.machine, "012\r ", '1'), '0');
    EXPECT_EQ(t.machine.screen.cell(1, 1).character, '1');
}

struct YesNoCase {
    const char* typed;
    int answer;
};

TEST(YesNo, answers_by_the_prompts_key_sets_and_shows_yes_whatever_was_pressed)
{
    const YesNoCase cases[] = {
        {"Y", 1}, {"y", 1}, {"<Enter>", 1}, {"<Space>", 1}, {"N", 0}, {"n", 0},
        {"0", 0}, {"<F1>", 0}, {"<F7>", 0}, {"<Up>x9N", 0}, {"<Home>Y", 1},
    };
    for (const YesNoCase& c : cases) {
        TestMachine t;
        t.console.type(c.typed);
        EXPECT_EQ(status_yes_no(t.machine, "Exit without completing installation? (Y/N) "), c.answer) << c.typed;
        const std::string row = t.row_text(25);
        // The prompt has 44 characters, so "Yes" fills columns 45 to 47 and the cursor goes back
        // onto its Y. A no leaves "Yes" standing too, so the answer can be told only from the
        // return value.
        EXPECT_EQ(row.substr(0, 47), "Exit without completing installation? (Y/N) Yes") << c.typed;
        EXPECT_EQ(t.machine.screen.cursor_column(), 45) << c.typed;
        EXPECT_EQ(t.machine.screen.attribute(), normal_colour);
    }
}

TEST(YesNo, a_prompt_may_count_0_as_yes_and_keep_its_colour)
{
    TestMachine t;
    t.console.type("<F7>");
    set_bright(t.machine);
    // <F7> is read as '0', which this call lists among the yes keys; in status_yes_no the same key
    // means no.
    EXPECT_EQ(yes_no_answer(t.machine, "Y\r 0", "N", AfterAnswer::keep_colour), 1);
    EXPECT_EQ(t.machine.screen.attribute(), bright_colour);
}

TEST(Messages, transient_message_beeps_pauses_and_returns_in_the_normal_colour)
{
    TestMachine t;
    transient_message(t.machine, "File not saved. ");
    EXPECT_EQ(t.row_text(25).substr(0, 16), "File not saved. ");
    EXPECT_EQ(t.row_attributes(25).substr(0, 16), std::string(16, 'B'));
    EXPECT_EQ(t.console.beeps, 1);
    // Only the pause of two seconds is listed, not the time of the beep. The message is still on
    // the row after it.
    EXPECT_EQ(t.console.pauses_ms, std::vector<int>{2000});
    EXPECT_EQ(t.machine.screen.attribute(), normal_colour);
}

TEST(Messages, acknowledged_message_takes_an_extended_key_whole)
{
    TestMachine t;
    t.console.type("<PgDn>");
    acknowledged_message(t.machine, "Press a key to continue.", Beep::no);
    EXPECT_EQ(t.console.beeps, 0);
    EXPECT_FALSE(t.machine.keyboard.read_pending_byte().has_value());
    // The message has 24 characters and the cursor stays right behind it; the key is not echoed.
    EXPECT_EQ(t.machine.screen.cursor_column(), 25);
}

}  // namespace
}  // namespace zuz::ui
