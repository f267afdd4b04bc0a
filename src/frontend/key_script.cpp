/*
 * Turns the text of a key script into steps, and keys and disk changes back into script tokens.
 * The parser cuts the text at blanks and line ends, drops comments, and gives each token either to
 * the bracket reader, which yields one step, or to the plain reader, which yields one key per
 * character. Both directions share one table of named keys, whose order decides the spelling that
 * is written. Each step carries its line number, and reading stops at the first error.
 */
#include "frontend/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace zuz::frontend {

namespace {

using platform::PcKey;

// A name is either the one a key is written with, or another common
// spelling that a script may use for it.
enum class Spelling { name, alias };

struct NamedKey {
    std::string_view name;
    PcKey key;
    // An entry that gives no spelling is a name, so only aliases have to say what they are.
    Spelling spelling = Spelling::name;
};

// In the order a reader meets them; each key's own name comes before its
// aliases, so that a key is always written with its name.
constexpr std::array<NamedKey, 33> named_keys = {{
    {"Enter", PcKey::ascii(0x0D)},
    {"Space", PcKey::ascii(0x20)},
    {"Esc", PcKey::ascii(0x1B)},
    {"Tab", PcKey::ascii(0x09)},
    {"BS", PcKey::ascii(0x08)},
    {"F1", PcKey::extended_key(0x3B)},
    {"F2", PcKey::extended_key(0x3C)},
    {"F3", PcKey::extended_key(0x3D)},
    {"F4", PcKey::extended_key(0x3E)},
    {"F5", PcKey::extended_key(0x3F)},
    {"F6", PcKey::extended_key(0x40)},
    {"F7", PcKey::extended_key(0x41)},
    {"F8", PcKey::extended_key(0x42)},
    {"F9", PcKey::extended_key(0x43)},
    {"F10", PcKey::extended_key(0x44)},
    {"Home", PcKey::extended_key(0x47)},
    {"End", PcKey::extended_key(0x4F)},
    {"Left", PcKey::extended_key(0x4B)},
    {"Right", PcKey::extended_key(0x4D)},
    {"Up", PcKey::extended_key(0x48)},
    {"Down", PcKey::extended_key(0x50)},
    {"PgUp", PcKey::extended_key(0x49)},
    {"PgDn", PcKey::extended_key(0x51)},
    {"Ins", PcKey::extended_key(0x52)},
    {"Del", PcKey::extended_key(0x53)},
    {"C-End", PcKey::extended_key(0x75)},
    {"Lt", PcKey::ascii('<')},
    {"Hash", PcKey::ascii('#')},
    {"Return", PcKey::ascii(0x0D), Spelling::alias},
    {"Escape", PcKey::ascii(0x1B), Spelling::alias},
    {"Backspace", PcKey::ascii(0x08), Spelling::alias},
    {"Insert", PcKey::extended_key(0x52), Spelling::alias},
    {"Delete", PcKey::extended_key(0x53), Spelling::alias},
}};

// Checked at compile time for key_token, which takes the first entry with a matching key: with
// "Return" ahead of "Enter", 0x0D would be written as <Return>.
constexpr bool names_come_first()
{
    bool alias_seen = false;
    for (const NamedKey& entry : named_keys) {
        // One name after any alias fails the whole table, even when the two belong to different
        // keys.
        if (entry.spelling == Spelling::name && alias_seen)
            return false;
        alias_seen = alias_seen || entry.spelling == Spelling::alias;
    }
    return true;
}
static_assert(names_come_first(), "a key is written with its name, never with an alias");

std::string key_names(Spelling spelling)
{
    std::string names;
    for (const NamedKey& entry : named_keys) {
        if (entry.spelling != spelling)
            continue;
        if (!names.empty())
            names += ' ';
        names += "<" + std::string(entry.name) + ">";
    }
    return names;
}

bool same_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter because tolower is undefined for a negative value other than EOF, which a
    // byte from 0x80 up becomes where char is signed.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool starts_with_letters(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && same_letters(text.substr(0, prefix.size()), prefix);
}

// Space is left out because it separates tokens, so it has to be written <Space>. Bytes from 0x80
// up fail on either kind of char: they are negative when it is signed and above 0x7F when it is
// not.
bool typable(char c) { return c > ' ' && c < 0x7F; }

// The line feed is missing on purpose: parse_key_script handles it apart to count lines. Carriage
// return is a blank, so lines ending in CR LF read the same as those ending in LF.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string hex_byte(unsigned value)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    // The high digit comes first: 0x4B gives 4 and 11, written "4B".
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

std::optional<std::uint8_t> parse_hex_byte(std::string_view text)
{
    unsigned value = 0;
    if (text.size() != 2)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops at the first character that is no digit and still reports success, so "1G"
    // is refused only because the end was not reached. With exactly two digits the value is at
    // most 0xFF and fits the byte.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The outcome of reading one "<...>" token.
struct Bracketed {
    // Empty when the token was refused; error then holds the message.
    std::optional<ScriptStep> step;
    std::string error;
};

Bracketed parse_bracketed(std::string_view token, int line)
{
    const std::string_view name = token.substr(1, token.size() - 2);
    // Whole names are tried before the prefixes, and letter case does not count. <Insert> is
    // therefore the key, while <Insert:A> matches no name and goes on to the disk changes.
    for (const NamedKey& entry : named_keys)
        if (same_letters(name, entry.name))
            return {ScriptStep::key_step(entry.key, line), {}};

    for (const auto& [prefix, change] : {std::pair{std::string_view("Eject:"), DiskChange::eject},
                                         std::pair{std::string_view("Insert:"), DiskChange::insert}}) {
        if (!starts_with_letters(name, prefix))
            continue;
        const std::string_view drive = name.substr(prefix.size());
        // What isalpha accepts above 0x7F depends on the locale, so those bytes are ruled out
        // separately.
        if (drive.size() != 1 || !std::isalpha(static_cast<unsigned char>(drive[0])) ||
            static_cast<unsigned char>(drive[0]) >= 0x80)
            return {std::nullopt, std::string(token) + ": the drive must be one letter, A to Z"};
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        return {ScriptStep::disk_step(letter, change, line), {}};
    }

    for (const auto& [prefix, extended] : {std::pair{std::string_view("Byte:"), false},
                                           std::pair{std::string_view("Scan:"), true}}) {
        if (!starts_with_letters(name, prefix))
            continue;
        const std::optional<std::uint8_t> value = parse_hex_byte(name.substr(prefix.size()));
        // Zero is refused for Byte but accepted for Scan: <Byte:00> is an error, <Scan:00> a step.
        if (!value || (!extended && *value == 0))
            return {std::nullopt, std::string(token) + ": expected two hexadecimal digits" +
                                      (extended ? "" : ", 01 to FF")};
        return {ScriptStep::key_step(extended ? PcKey::extended_key(*value) : PcKey::ascii(*value), line), {}};
    }
    return {std::nullopt, "unknown key name " + std::string(token) + "; the names are " + key_names(Spelling::name) +
                              ", <Eject:X> and <Insert:X>"};
}

// Reads one token into `steps`; returns an error message, empty when fine.
// Only a whole token "<...>" names a key; in any other token every
// character is one key, '<' and '>' included.
std::string parse_token(std::string_view token, int line, std::vector<ScriptStep>& steps)
{
    // The length test leaves "<>" to the loop below, which types it as two keys. A token such as
    // "a<Enter>" does not start with '<' and becomes eight keys, none of them Enter.
    if (token.size() > 2 && token.front() == '<' && token.back() == '>') {
        Bracketed result = parse_bracketed(token, line);
        if (!result.step)
            return result.error;
        steps.push_back(*result.step);
        return {};
    }
    for (char c : token) {
        if (!typable(c))
            return "byte 0x" + hex_byte(static_cast<unsigned char>(c)) +
                   " cannot be typed: only printable ASCII characters stand for themselves";
        // Characters ahead of a bad one have already been added when the error is returned.
        steps.push_back(ScriptStep::key_step(PcKey::ascii(static_cast<std::uint8_t>(c)), line));
    }
    return {};
}

}  // namespace

ParsedKeyScript parse_key_script(std::string_view text)
{
    // After an error the steps read so far are still in the result, so a caller must look at the
    // error before using them.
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
        // Only a '#' that begins a token starts a comment: "a#b" is three keys. A token that must
        // begin with that character needs <Hash>.
        if (token.front() == '#') {
            // The position is left on the line feed, not past it, so that the loop above still
            // counts the line.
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

std::string key_names() { return key_names(Spelling::name); }

std::string key_name_aliases()
{
    std::string aliases;
    for (const NamedKey& alias : named_keys) {
        if (alias.spelling != Spelling::alias)
            continue;
        // The result is used without a test for the end, so every alias in the table needs a name
        // entry with the same key, as Return has Enter through 0x0D.
        const auto name = std::find_if(named_keys.begin(), named_keys.end(), [&](const NamedKey& entry) {
            return entry.spelling == Spelling::name && entry.key == alias.key;
        });
        aliases += (aliases.empty() ? "<" : ", <") + std::string(alias.name) + "> for <" + std::string(name->name) + ">";
    }
    return aliases;
}

std::string key_token(PcKey key)
{
    // The table goes first because '<' and '#' are typable too: written as <Lt> and <Hash>, they
    // cannot open a bracketed token or a comment when the text is read back.
    for (const NamedKey& entry : named_keys)
        if (entry.key == key)
            return "<" + std::string(entry.name) + ">";
    // Extended keys are told by their scan code, the others by their character code. An extended
    // 0x54, which has no name, becomes <Scan:54>, and a plain 0x01 becomes <Byte:01>.
    if (key.extended())
        return "<Scan:" + hex_byte(key.scan) + ">";
    if (typable(static_cast<char>(key.code)))
        return std::string(1, static_cast<char>(key.code));
    return "<Byte:" + hex_byte(key.code) + ">";
}

// The result is a token that parse_bracketed reads back as the same disk change, for example
// <Eject:A>.
std::string disk_token(char drive, DiskChange change)
{
    return std::string(change == DiskChange::eject ? "<Eject:" : "<Insert:") + drive + ">";
}

}  // namespace zuz::frontend
