// The launcher's side of undo: where the records live, the host places that
// tell which drives a run was on, and the --undo and --history commands on
// the drives the same options give a run. What is put back, and how, is
// the undo library's (platform/undo/undo.h); this side mounts the drives,
// hands them over and passes on what comes back to print.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/launcher/launcher_options.h"
#include "frontend/launcher/machine_setup.h"
#include "platform/host/host_file_system.h"
#include "platform/record/record_folder.h"
#include "platform/undo/undo.h"

namespace zuz::frontend {

using platform::undo::CommandOutput;

// $XDG_STATE_HOME/zuz-install (an absolute XDG_STATE_HOME, made when
// missing), else ~/.local/state/zuz-install in an existing home; nothing
// when there is neither.
std::optional<platform::record::RecordPlace> record_place(const EnvironmentLookup& environment);

// Each drive's host place: its folder (or image) as an absolute path with
// links and "." and ".." resolved as far as it exists; and for a drive on
// an image that is there, the volume it is, read through `host`.
std::vector<platform::record::DrivePlace> drive_places(platform::HostFileSystem& host,
                                                       const std::vector<DriveMapping>& drives);

enum class RecordCommand { undo, history };

// What --undo or --history gave, or why it could not start: a drive or
// the record folder that cannot be found, told in `setup_error`.
struct RecordCommandResult {
    std::string setup_error;
    CommandOutput output;
};

// --undo or --history on `drives`.
RecordCommandResult run_record_command(RecordCommand command, const LauncherOptions& options,
                                       const std::vector<DriveMapping>& drives, const EnvironmentLookup& environment);

}  // namespace zuz::frontend
