// What a fuzz target does when a property fails: it says which, shows the
// values where that helps, and aborts, so that libFuzzer keeps the input and
// the corpus replay fails.
#pragma once

#include <string_view>

namespace zuz::fuzz {

[[noreturn]] void fail(std::string_view property, std::string_view detail = {});

inline void check(bool holds, std::string_view property, std::string_view detail = {})
{
    if (!holds)
        fail(property, detail);
}

}  // namespace zuz::fuzz
