// Letters as DOS and the PC keyboard know them: plain ASCII, whatever the
// host's locale says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuz::platform {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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

inline std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = ascii_lower(c);
    return lower;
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
