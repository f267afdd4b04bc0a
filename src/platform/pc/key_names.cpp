/*
 * Translates between key names and PcKey values through one constant table, which key_table also
 * lends out as a view. Reading a name accepts every row, aliases included, in any letter case;
 * writing a key considers only rows marked as names. A check at compile time holds the table to
 * its order, names before aliases. Both lookups give nothing when no row fits.
 */
#include "platform/pc/key_names.h"

#include <array>

#include "platform/ascii.h"

namespace zuz::platform {

namespace {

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

// Fails as soon as a name follows an alias: moving "Return" above "Tab" would stop the build. It
// checks the order only, not that each alias has a name for its key.
constexpr bool names_come_first()
{
    bool alias_seen = false;
    for (const NamedKey& entry : named_keys) {
        if (entry.spelling == Spelling::name && alias_seen)
            return false;
        alias_seen = alias_seen || entry.spelling == Spelling::alias;
    }
    return true;
}
static_assert(names_come_first(), "a key is written with its name, never with an alias");

// The length test keeps "F1" from matching "F10" and the index within both strings.
bool same_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    return true;
}

}  // namespace

std::span<const NamedKey> key_table() { return named_keys; }

// "escape" and "Esc" both give 0x1B.
std::optional<PcKey> key_named(std::string_view name)
{
    for (const NamedKey& entry : named_keys)
        if (same_letters(name, entry.name))
            return entry.key;
    return std::nullopt;
}

// Code 0x0D gives "Enter", though "Return" reads as the same key. A key whose rows were all
// aliases would have no name to write.
std::optional<std::string_view> key_name(PcKey key)
{
    for (const NamedKey& entry : named_keys)
        if (entry.key == key && entry.spelling == Spelling::name)
            return entry.name;
    return std::nullopt;
}

}  // namespace zuz::platform
