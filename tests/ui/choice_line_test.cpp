/*
 * Checks how a one-line choice on row 25 is drawn and how a key becomes an option index or a
 * value. A test scripts its keys on a new TestMachine, runs the choice, then compares the answer
 * and, where the layout matters, the row. The keys must be typed first, since the call takes them
 * before it returns.
 */
#include "ui/choice_line.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "support/test_machine.h"

namespace zuz::ui {
namespace {

using testing::TestMachine;

// Columns count from 1. Columns 1 to 5, 7 and 16 to 18 are blank in the text of port_line, so the
// marks complete "Port: 1 LPT 1; 2 Other:" without covering a letter.
constexpr std::array port_marks = {BrightMark{1, "Port:"}, BrightMark{7, "1"}, BrightMark{16, "2 O"}};
// An option's index is its place here and its string holds the keys that pick it: 2 and O both
// give 1.
constexpr std::array<std::string_view, 2> port_options = {"1", "2O"};
constexpr ChoiceLine port_line{"        LPT 1;    ther:", port_marks, port_options};

TEST(ChoiceLine, fills_the_stored_gaps_bright_and_reads_two_columns_after_the_text)
{
    TestMachine t;
    t.console.type("<Up>o");
    EXPECT_EQ(choose_option(t.machine, port_line), 1u);
    EXPECT_EQ(t.row_text(25).substr(0, 26), "Port: 1 LPT 1; 2 Other: 0 ");
    EXPECT_EQ(t.row_attributes(25).substr(0, 26), "BBBBBnBnnnnnnnnBBBnnnnnnBn");
    // The text ends in column 23, so the default 0 and the cursor stand in column 25.
    EXPECT_EQ(t.machine.screen.cursor_column(), 25);
    EXPECT_EQ(t.machine.screen.attribute(), normal_colour);
}

TEST(ChoiceLine, keys_give_their_option_or_keep_the_setting)
{
    const struct {
        const char* typed;
        std::optional<std::size_t> option;
    } cases[] = {
        {"1", 0}, {"2", 1}, {"O", 1}, {"o", 1}, {"0", std::nullopt}, {"<F1>", std::nullopt},
        {"<F7>", std::nullopt}, {"<Enter>", std::nullopt}, {"<Space>", std::nullopt},
        {"3<Esc><Home>L1", 0},
    };
    for (const auto& c : cases) {
        TestMachine t;
        t.console.type(c.typed);
        EXPECT_EQ(choose_option(t.machine, port_line), c.option) << c.typed;
        EXPECT_FALSE(t.console.keys_left()) << c.typed;
    }
    EXPECT_EQ(choice_accept_keys(port_line), "12O0\r ");
}

TEST(ChoiceLine, a_digits_only_line_reads_keys_as_typed)
{
    constexpr std::array marks = {BrightMark{1, "Paper Size:"}, BrightMark{13, "1"}, BrightMark{18, "2"}};
    constexpr std::array<std::string_view, 2> options = {"1", "2"};
    TestMachine t;
    // Neither A nor a is an option key here, so both are passed over and 2 decides.
    t.console.type("Aa2");
    EXPECT_EQ(choose_option(t.machine, ChoiceLine{"              A;   A4:", marks, options, KeyCase::as_typed}), 1u);
    EXPECT_EQ(t.row_text(25).substr(0, 24), "Paper Size: 1 A; 2 A4: 0");
}

TEST(ChoiceLine, a_value_line_gives_the_chosen_option_s_value)
{
    constexpr std::array<int, 2> values = {7, 8};
    for (const auto& [typed, value] : {std::pair<const char*, std::optional<int>>{"o", 8}, {"1", 7}, {"0", {}}}) {
        TestMachine t;
        t.console.type(typed);
        EXPECT_EQ(choose_value<int>(t.machine, port_line, values), value) << typed;
    }
}

}  // namespace
}  // namespace zuz::ui
