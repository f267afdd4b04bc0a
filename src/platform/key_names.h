// The PC's keys by name, as key scripts, key records and tests spell them:
// "Enter", "F1", "C-End" (any case). A name stands for one key as the
// keyboard delivers it; the first name of a key is the one written back.
#pragma once

#include <optional>
#include <string_view>

#include "platform/console_client.h"

namespace zuz::platform {

std::optional<PcKey> key_named(std::string_view name);
std::optional<std::string_view> key_name(PcKey key);

}  // namespace zuz::platform
