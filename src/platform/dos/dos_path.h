// DOS path text as DOS reads it, before any host call: the drive prefix,
// '\' and '/' as separators, "." and ".." on a stack of components (".." at
// the root stays at the root), each name upper-cased and cut to 8.3 (name to
// 8 characters, extension to 3), refused characters, and the reserved device
// names. The host never sees "..", a separator or a refused character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuz::platform::dos_path {

// A name as DOS stores it ("AUTOEXEC.BAT"), or nothing when DOS refuses it:
// control characters, " * + , : ; < = > ? [ ] |, bytes above 0x7E, a second
// dot, or an empty name part.
std::optional<std::string> dos_name(std::string_view component);

enum class Device { none, null, character };
// NUL, CON, PRN, AUX, LPT1 to LPT3, COM1 to COM4 and CLOCK$ are devices in
// every directory and with any extension; NUL is the only one that works.
Device device_of(std::string_view name);

struct DrivePrefix {
    std::optional<int> drive;  // 0 = A; none when the path names no drive
    std::string_view rest;
};
DrivePrefix split_drive(std::string_view path);

// Resolves the text after the drive prefix against `current` (the drive's
// current directory as components). Nothing when a name is refused.
std::optional<std::vector<std::string>> resolve(std::string_view rest,
                                                const std::vector<std::string>& current);

// "C:\" or "C:\CP10\ZUZ".
std::string full_path(int drive, const std::vector<std::string>& components);

}  // namespace zuz::platform::dos_path
