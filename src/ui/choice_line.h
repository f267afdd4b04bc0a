// Choice lines: a pick list for one setting on the status line. The stored
// text, in the normal colour, holds the option names with the label, digits
// and letters either in full or as blanks; bright marks are written over it
// (the label at column 1, each option's digit or "digit blank letter", or a
// letter alone); the answer is read two columns after the stored text.
//
// A line is a table: its text, its marks and, for each option, the keys that
// choose it. The accept set follows from the options, with Enter, space and
// 0 (F1 and F7 reach it as 0), which keep the setting as it was.
#pragma once

#include <cassert>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "ui/screen_conventions.h"

namespace zuz::ui {

struct BrightMark {
    int column;
    std::string_view text;
};

struct ChoiceLine {
    std::string_view stored_text;
    std::span<const BrightMark> marks;
    // The keys of each option, in upper case: {"1L", "2P"}.
    std::span<const std::string_view> option_keys;
    // Lines whose keys are all digits read them as typed.
    KeyCase key_case = KeyCase::upper;
};

// The accept set of a line: every option's keys, then "0", Enter and space.
std::string choice_accept_keys(const ChoiceLine& line);

// Draws the line, runs the selection loop and returns the option chosen (an
// index into option_keys), or nothing for a key that keeps the setting. The
// normal colour is set on return.
std::optional<std::size_t> choose_option(platform::Machine& machine, const ChoiceLine& line);

// The same, giving the value that the chosen option stores: `values` holds
// one value for each option, in the order of option_keys.
template <typename Value>
std::optional<Value> choose_value(platform::Machine& machine, const ChoiceLine& line,
                                  std::span<const Value> values)
{
    assert(values.size() == line.option_keys.size());
    const std::optional<std::size_t> option = choose_option(machine, line);
    if (!option)
        return std::nullopt;
    return values[*option];
}

}  // namespace zuz::ui
