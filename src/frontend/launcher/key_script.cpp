/*
 * Turns key-script text into a list of steps, and turns keys and disk changes back into script
 * spelling. The parser cuts the text at white space while counting lines and hands each token to a
 * helper that appends steps or returns a message; the first message ends the parse. A bracketed
 * token is tried as a key name, then as a disk change, then as a byte or scan code. The writers
 * ask for a key's name first and fall back on the other forms the parser accepts.
 */
#include "frontend/launcher/key_script.h"

#include <charconv>

#include "platform/ascii.h"
#include "platform/ascii.h"
#include "platform/pc/key_names.h"

namespace zuz::frontend {

namespace {

using platform::PcKey;

// Ignores case by raising both sides to upper case; a text shorter than the prefix can never
// match.
bool starts_with_letters(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && platform::ascii_upper(text.substr(0, prefix.size())) ==
                                                platform::ascii_upper(prefix);
}

// Space and DEL (0x7F) are both left out. Bytes from 0x80 up fail too: where char is signed they
// are negative and fail the first test, otherwise they fail the second.
bool typable(char c) { return c > ' ' && c < 0x7F; }

// '\n' is not in this list because the parser handles it apart, to count lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string hex_byte(unsigned value)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

std::optional<std::uint8_t> parse_hex_byte(std::string_view text)
{
    // Exactly two digits in either case: "1b" gives 0x1B, while "1" and "01B" are refused.
    unsigned value = 0;
    if (text.size() != 2)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops at the first character that is no digit without calling it an error, so
    // "1G" is caught only by the test of where it stopped.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The outcome of reading one "<...>" token.
struct Bracketed {
    std::optional<ScriptStep> step;
    std::string error;
};

Bracketed parse_bracketed(std::string_view token, int line)
{
    // The caller passes only tokens of three characters or more, so the name between the brackets
    // is never empty.
    const std::string_view name = token.substr(1, token.size() - 2);
    if (const std::optional<PcKey> key = platform::key_named(name))
        return {ScriptStep::key_step(*key, line), {}};

    for (const auto& [prefix, change] : {std::pair{std::string_view("Eject:"), DiskChange::eject},
                                         std::pair{std::string_view("Insert:"), DiskChange::insert}}) {
        if (!starts_with_letters(name, prefix))
            continue;
        const std::string_view drive = name.substr(prefix.size());
        // The size is tested first so that "<Eject:>" is refused before drive[0] is read.
        if (drive.size() != 1 || !platform::drive_number(drive[0]))
            return {std::nullopt, platform::shown_text(token) + ": the drive must be one letter, A to Z"};
        return {ScriptStep::disk_step(platform::ascii_upper(drive[0]), change, line), {}};
    }

    for (const auto& [prefix, extended] : {std::pair{std::string_view("Byte:"), false},
                                           std::pair{std::string_view("Scan:"), true}}) {
        if (!starts_with_letters(name, prefix))
            continue;
        const std::optional<std::uint8_t> value = parse_hex_byte(name.substr(prefix.size()));
        // Zero is refused only for Byte, because on a PC an ASCII code of 0 announces an extended
        // key: "<Byte:00>" fails, "<Scan:00>" is taken.
        if (!value || (!extended && *value == 0))
            return {std::nullopt, platform::shown_text(token) + ": expected two hexadecimal digits" +
                                      (extended ? "" : ", 01 to FF")};
        return {ScriptStep::key_step(extended ? PcKey::extended_key(*value) : PcKey::ascii(*value), line), {}};
    }
    return {std::nullopt, "unknown key name " + platform::shown_text(token) + "; the names are " + key_names() +
                              ", <Eject:X> and <Insert:X>"};
}

// Reads one token into `steps`; returns an error message, empty when fine.
// Only a whole token "<...>" names a key; in any other token every
// character is one key, '<' and '>' included, except that a token that
// begins like a key name ("<Enter", "<Enter>Y") is a key name without its
// end, never typed.
std::string parse_token(std::string_view token, int line, std::vector<ScriptStep>& steps)
{
    // "<>" is too short to be a name and falls through to be typed as two keys.
    if (token.size() > 2 && token.front() == '<' && token.back() == '>') {
        Bracketed result = parse_bracketed(token, line);
        if (!result.step)
            return result.error;
        steps.push_back(*result.step);
        return {};
    }
    // Only a letter after '<' makes the token a broken key name; a lone "<" or "<3" goes on to be
    // typed.
    if (token.size() > 1 && token.front() == '<' && platform::ascii_upper(token[1]) >= 'A' &&
        platform::ascii_upper(token[1]) <= 'Z')
        return platform::shown_text(token) + ": a key name ends with > and white space after it (<Lt> types <)";
    for (char c : token) {
        if (!typable(c))
            return "byte 0x" + hex_byte(static_cast<unsigned char>(c)) +
                   " cannot be typed: only printable ASCII characters stand for themselves";
        // Characters before an untypable one are already in `steps` when the message is returned,
        // so the list can end part way through a token.
        steps.push_back(ScriptStep::key_step(PcKey::ascii(static_cast<std::uint8_t>(c)), line));
    }
    return {};
}

}  // namespace

ParsedKeyScript parse_key_script(std::string_view text)
{
    // Every turn of the loop moves `position` forward. Text with nothing but blanks and comments
    // gives no steps and no error.
    ParsedKeyScript result;
    int line = 1;
    std::size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        if (c == '\n') {
            ++line;
            ++position;
            continue;
        }
        if (is_blank(c)) {
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < text.size() && text[end] != '\n' && !is_blank(text[end]))
            ++end;
        const std::string_view token = text.substr(position, end - position);
        // Only the first character of a token counts here: "a#b" is three keys, not a key and a
        // comment.
        if (token.front() == '#') {
            // Stops on the newline, not past it, so that the next turn counts the line.
            position = text.find('\n', position);
            if (position == std::string_view::npos)
                break;
            continue;
        }
        std::string error = parse_token(token, line, result.steps);
        if (!error.empty()) {
            result.error = KeyScriptError{line, std::move(error)};
            return result;
        }
        position = end;
    }
    return result;
}

std::string key_names()
{
    std::string names;
    for (const platform::NamedKey& entry : platform::key_table()) {
        // Aliases are skipped, so each row listed is a main spelling, in the order of the table.
        if (entry.spelling != platform::Spelling::name)
            continue;
        if (!names.empty())
            names += ' ';
        names += "<" + std::string(entry.name) + ">";
    }
    return names;
}

std::string key_name_aliases()
{
    std::string aliases;
    for (const platform::NamedKey& alias : platform::key_table()) {
        if (alias.spelling != platform::Spelling::alias)
            continue;
        // An alias whose key has no main name is shown as standing for "<>".
        const std::string_view name = platform::key_name(alias.key).value_or("");
        aliases += (aliases.empty() ? "<" : ", <") + std::string(alias.name) + "> for <" + std::string(name) + ">";
    }
    return aliases;
}

std::string key_token(PcKey key)
{
    // The order of the tests matters. A name wins over the bare character: '#' has to be written
    // by name, since alone it would start a comment. Extended keys must be gone before `code` is
    // read as a character.
    if (const std::optional<std::string_view> name = platform::key_name(key))
        return "<" + std::string(*name) + ">";
    if (key.extended())
        return "<Scan:" + hex_byte(key.scan) + ">";
    if (typable(static_cast<char>(key.code)))
        return std::string(1, static_cast<char>(key.code));
    return "<Byte:" + hex_byte(key.code) + ">";
}

std::string disk_token(char drive, DiskChange change)
{
    return std::string(change == DiskChange::eject ? "<Eject:" : "<Insert:") + drive + ">";
}

}  // namespace zuz::frontend
