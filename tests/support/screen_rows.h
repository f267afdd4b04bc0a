// Expected screen rows for tests, as TestMachine::row_text and
// row_attributes give them.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/screen.h"

namespace zuz::testing {

// The text as a whole row: blanks up to column 80.
inline std::string padded(std::string text)
{
    text.resize(platform::Screen::columns, ' ');
    return text;
}

// A row of normal cells with the given column ranges (first, last) bright.
inline std::string bright_at(std::initializer_list<std::pair<int, int>> ranges)
{
    std::string row(platform::Screen::columns, 'n');
    for (const auto& [from, to] : ranges)
        for (int column = from; column <= to; ++column)
            row[column - 1] = 'B';
    return row;
}

}  // namespace zuz::testing
