// The launcher's command line, read without touching anything: what the
// user asked for, or the first thing wrong with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace zuz::frontend {

// Whether a drive's folder is made when it is missing (only the per-user
// machine's C: is, when the run first writes to it).
enum class FolderCreation { must_exist, create };

struct DriveMapping {
    char letter = 'C';  // upper case
    std::string host_folder;
    platform::DriveKind kind = platform::DriveKind::fixed;
    FolderCreation creation = FolderCreation::must_exist;
    // For a folder that is made: the folder it is made in, which must be
    // there already (a missing home is never made).
    std::string made_below = {};
    // From an emulator's configuration: host_folder names a disk image,
    // whether or not a file stands there yet, and this is its volume (0 a
    // raw volume or the first FAT partition, else that partition).
    bool image = false;
    int partition = 0;
    // A write-protected disk (",ro", or the emulator's write protection):
    // the run never writes it.
    bool write_protected = false;
};

struct LauncherOptions {
    std::vector<DriveMapping> drives;
    std::optional<std::string> emulator_conf;  // drives from an emulator's configuration
    std::optional<std::string> start_dir;  // "X:\PATH"; unset: C:\.
    std::optional<std::string> keys_file;  // "-": standard input
    std::optional<std::string> screen_log;
    std::optional<std::string> record;
    bool demo = false;  // a fresh throw-away machine instead of drives
    bool line = false;  // the line front end, whatever the terminal can show
    std::optional<std::string> cast;  // an asciicast recording of the run
    bool help = false;
    bool version = false;
    // Instead of a run: undo the last run on the drives, or list the runs.
    bool undo = false;
    bool history = false;
};

struct ParsedOptions {
    LauncherOptions options;
    std::string error;  // empty when the command line is sound
};

// `args` are the arguments after the program name. Values come as the next
// argument or after '=' ("--keys=run.keys").
ParsedOptions parse_launcher_options(const std::vector<std::string>& args);

std::string usage_text();
std::string version_text();

}  // namespace zuz::frontend
