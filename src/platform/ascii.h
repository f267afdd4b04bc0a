// Letters as DOS and the PC keyboard know them: plain ASCII, whatever the
// host's locale says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuz::platform {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline void ascii_upper_in_place(char* text)
{
    for (; *text != '\0'; ++text)
        *text = ascii_upper(*text);
}

inline std::string ascii_upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = ascii_upper(c);
    return upper;
}

// The drive number of a drive letter in either case (0 for A), or nothing
// for a character that names no drive.
constexpr std::optional<int> drive_number(char letter)
{
    const char upper = ascii_upper(letter);
    if (upper < 'A' || upper > 'Z')
        return std::nullopt;
    return upper - 'A';
}

}  // namespace zuz::platform
