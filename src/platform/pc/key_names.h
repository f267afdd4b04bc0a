// The PC's keys by name, as key scripts, key records and tests spell them:
// "Enter", "F1", "C-End" (any case). A key has one name, the one it is
// written with, and may have aliases, other common spellings a reader
// accepts ("Backspace" for "BS").
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/pc/console_client.h"

namespace zuz::platform {

enum class Spelling { name, alias };

struct NamedKey {
    std::string_view name;
    PcKey key;
    Spelling spelling = Spelling::name;
};

// Every name, in the order a reader meets them: the names, then the aliases.
std::span<const NamedKey> key_table();

std::optional<PcKey> key_named(std::string_view name);
// The name a key is written with; none for a key without one.
std::optional<std::string_view> key_name(PcKey key);

}  // namespace zuz::platform
