/*
 * Translates between key names and PcKey values through one constant table, searched from the
 * front in both directions. Names match in any letter case, while a key must match in both of its
 * bytes. Either lookup gives nothing when no row fits.
 */
#include "platform/key_names.h"

#include <array>

#include "platform/ascii.h"

namespace zuz::platform {

namespace {

struct NamedKey {
    std::string_view name;
    PcKey key;
};

// The size must follow the rows: a larger one would add rows with an empty name, which an empty
// input would match.
constexpr std::array<NamedKey, 28> named_keys = {{
    {"Enter", PcKey::ascii(0x0D)},         {"Space", PcKey::ascii(0x20)},
    {"Esc", PcKey::ascii(0x1B)},           {"Tab", PcKey::ascii(0x09)},
    {"BS", PcKey::ascii(0x08)},            {"Lt", PcKey::ascii('<')},
    {"Hash", PcKey::ascii('#')},           {"F1", PcKey::extended_key(0x3B)},
    {"F2", PcKey::extended_key(0x3C)},     {"F3", PcKey::extended_key(0x3D)},
    {"F4", PcKey::extended_key(0x3E)},     {"F5", PcKey::extended_key(0x3F)},
    {"F6", PcKey::extended_key(0x40)},     {"F7", PcKey::extended_key(0x41)},
    {"F8", PcKey::extended_key(0x42)},     {"F9", PcKey::extended_key(0x43)},
    {"F10", PcKey::extended_key(0x44)},    {"Home", PcKey::extended_key(0x47)},
    {"Up", PcKey::extended_key(0x48)},     {"PgUp", PcKey::extended_key(0x49)},
    {"Left", PcKey::extended_key(0x4B)},   {"Right", PcKey::extended_key(0x4D)},
    {"End", PcKey::extended_key(0x4F)},    {"Down", PcKey::extended_key(0x50)},
    {"PgDn", PcKey::extended_key(0x51)},   {"Ins", PcKey::extended_key(0x52)},
    {"Del", PcKey::extended_key(0x53)},    {"C-End", PcKey::extended_key(0x75)},
}};

// Lengths are compared first, so "F1" does not match "F10".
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

std::optional<PcKey> key_named(std::string_view name)
{
    for (const NamedKey& entry : named_keys)
        if (same_letters(name, entry.name))
            return entry.key;
    return std::nullopt;
}

// Both bytes count: a semicolon is code 0x3B with scan 0, F1 is code 0 with scan 0x3B.
std::optional<std::string_view> key_name(PcKey key)
{
    for (const NamedKey& entry : named_keys)
        if (entry.key == key)
            return entry.name;
    return std::nullopt;
}

}  // namespace zuz::platform
