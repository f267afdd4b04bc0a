// Key scripts: the keys of a headless run as text.
//
// Tokens are separated by white space; a token that begins with '#' starts a
// comment to the end of the line. "<Name>" (any case) is one named key (a
// few have a second, common spelling: "<Return>" for "<Enter>"),
// "<Eject:X>" and "<Insert:X>" take the diskette of drive X out and put it
// back, and any other token is a run of printable ASCII characters, one key
// each. Keys that have no name and no printable character are written
// "<Byte:HH>" (an ASCII byte) and "<Scan:HH>" (an extended key), so every key
// a front end can deliver has a spelling that reads back as the same key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/console_client.h"

namespace zuz::frontend {

enum class DiskChange { eject, insert };

struct ScriptStep {
    enum class Kind { key, disk };
    Kind kind = Kind::key;
    platform::PcKey key{};
    char drive = 0;  // 'A' to 'Z', for a disk step
    DiskChange change = DiskChange::insert;
    int line = 0;    // where the step stands in the script, from 1

    static ScriptStep key_step(platform::PcKey key, int line) { return {Kind::key, key, 0, DiskChange::insert, line}; }
    static ScriptStep disk_step(char drive, DiskChange change, int line)
    {
        return {Kind::disk, {}, drive, change, line};
    }
};

struct KeyScriptError {
    int line = 0;
    std::string message;
};

struct ParsedKeyScript {
    std::vector<ScriptStep> steps;
    std::optional<KeyScriptError> error;  // the first fault; steps are then incomplete
};

ParsedKeyScript parse_key_script(std::string_view text);

// A key in key-script spelling: "a", "<Enter>", "<Lt>", "<F7>".
std::string key_token(platform::PcKey key);

// The key names as a script writes them: "<Enter> <Space> ... <Hash>".
std::string key_names();
// The other spellings a script may use, and the names they stand for:
// "<Return> for <Enter>, <Escape> for <Esc>, ...".
std::string key_name_aliases();

// The spelling of a disk step: "<Eject:A>".
std::string disk_token(char drive, DiskChange change);

}  // namespace zuz::frontend
