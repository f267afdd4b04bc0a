// What the user saw while the installer waited for a key, noted in the
// middle of a run, and the helpers that spell out expected rows.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_machine.h"

namespace zuz::testing {

struct Seen {
    std::vector<std::string> text;        // rows 1 to 25 at [0] to [24]
    std::vector<std::string> attributes;  // as in transcripts: 'n', 'B', ...
    int cursor_column = 0;
    int cursor_row = 0;

    const std::string& row(int n) const { return text[n - 1]; }
    const std::string& attribute_row(int n) const { return attributes[n - 1]; }
};

// The screen as it stands now.
Seen screen_now(const TestMachine& t);

// Notes the screen as it stands when the next key typed is taken.
void look(TestMachine& t, std::vector<Seen>& seen);

// One row as it must be seen: its text and its attribute classes.
struct ExpectedRow {
    int row;
    std::string text;
    std::string attributes;
};
void expect_rows(const Seen& seen, std::span<const ExpectedRow> rows);

// A row of the text, blanks up to column 80.
std::string padded(std::string text);

// A row of normal cells with the given column ranges bright.
std::string bright_at(std::initializer_list<std::pair<int, int>> ranges);

// `left` from column 1 and `right` from `column`, padded.
std::string at_column(int column, std::string_view left, std::string_view right);

}  // namespace zuz::testing
