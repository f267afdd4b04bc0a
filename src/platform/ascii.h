// Letters as DOS and the PC keyboard know them: plain ASCII, whatever the
// host's locale says.
#pragma once

#include <cstddef>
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

// Text from outside (a key script's token, a configuration file's word, a
// file name) as a one-line message shows it: every byte that is no
// printable ASCII as \xHH, so that a message never carries a terminal
// control sequence or a line break. Escapes `text` into `shown` until it
// holds `limit` characters; returns how many bytes of `text` were taken.
inline std::size_t escape_into(std::string& shown, std::string_view text, std::size_t limit)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::size_t count = 0;
    for (; count < text.size() && shown.size() < limit; ++count) {
        const auto c = static_cast<unsigned char>(text[count]);
        if (c >= ' ' && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 0xF];
        }
    }
    return count;
}

// The whole text, escaped: for names the user must be able to read in full.
inline std::string escaped_text(std::string_view text)
{
    std::string shown;
    escape_into(shown, text, std::string::npos);
    return shown;
}

// Escaped and, when long, cut after its first 40 characters with its
// length: for a piece of a file quoted in a message.
inline std::string shown_text(std::string_view text)
{
    constexpr std::size_t shown_characters = 40;
    std::string shown;
    if (escape_into(shown, text, shown_characters) < text.size())
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace zuz::platform
