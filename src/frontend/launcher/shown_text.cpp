/*
 * Turns bytes into printable ASCII in one shared loop, which the two public functions run without
 * a limit or with one.
 */
#include "frontend/launcher/shown_text.h"

namespace zuz::frontend {

namespace {

// Escapes `text` into `shown` until it holds `limit` characters; returns
// how many bytes of `text` were taken.
std::size_t escape_into(std::string& shown, std::string_view text, std::size_t limit)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::size_t count = 0;
    // The limit is tested before a byte, so no escape is split: at 39 characters a line feed still
    // adds \x0A and makes 43.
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

}  // namespace

std::string escaped_text(std::string_view text)
{
    std::string shown;
    escape_into(shown, text, std::string::npos);
    return shown;
}

std::string shown_text(std::string_view text)
{
    constexpr std::size_t shown_characters = 40;
    std::string shown;
    // Bytes left over mean a cut; exactly 40 printable bytes get no length note.
    if (escape_into(shown, text, shown_characters) < text.size())
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace zuz::frontend
