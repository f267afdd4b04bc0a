/*
 * Finds the folder of the undo records and runs the undo or history request on it. The request
 * settles that folder first, then puts the drives on a DOS of its own, and last hands the drives'
 * host places to the undo library. A failure in the first two steps returns its reason with an
 * empty output, and the library is not called.
 */
#include "frontend/launcher/undo_record.h"

#include "frontend/launcher/host_paths.h"
#include "platform/image/image_volume.h"
#include "platform/pc/screen.h"

namespace zuz::frontend {

using platform::record::DrivePlace;
using platform::record::RecordPlace;

std::optional<RecordPlace> record_place(const EnvironmentLookup& environment)
{
    const char* state_home = environment("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset and HOME is tried. An absolute one is split into
    // parts below "/", while HOME stays whole as the base.
    if (state_home && state_home[0] == '/') {
        RecordPlace place{"/", {}};
        for (std::string& part : path_parts(state_home))
            if (part != ".")
                place.below.push_back(std::move(part));
        return place;
    }
    const char* home = environment("HOME");
    if (home && home[0] == '/')
        return RecordPlace{home, {".local", "state"}};
    return std::nullopt;
}

std::vector<DrivePlace> drive_places(platform::HostFileSystem& host, const std::vector<DriveMapping>& drives)
{
    std::vector<DrivePlace> places;
    for (const DriveMapping& drive : drives) {
        // A drive without an image source gets an empty volume name.
        const std::optional<ImageSource> image = image_source(drive);
        places.push_back({drive.letter, canonical_place(drive.host_folder),
                          image ? platform::image::volume_place(host, image->file, image->partition, image->access)
                                : std::string()});
    }
    return places;
}

RecordCommandResult run_record_command(RecordCommand command, const LauncherOptions& options,
                                 const std::vector<DriveMapping>& drives, const EnvironmentLookup& environment)
{
    const std::optional<RecordPlace> place = record_place(environment);
    if (!place)
        return {"cannot find the undo records: neither XDG_STATE_HOME nor HOME is set", {}};
    // The DOS is built on both of these, so they are declared first and outlive it.
    platform::PosixFileSystem host;
    platform::Screen screen;
    platform::Dos dos(screen, host);
    // --history only looks at the drives, so that a drive that cannot be
    // used is told with its reason, not as a drive without runs.
    const std::string error =
        command == RecordCommand::history
            ? mount_drives(dos, drives)
            : assemble_drives(dos, drives, options.start_dir.value_or(std::string(default_start_dir)));
    if (!error.empty())
        return {error, {}};
    // A run's own record entry is filled by the same function, so both name a drive alike.
    const std::vector<DrivePlace> places = drive_places(host, drives);
    return {{},
            command == RecordCommand::history ? platform::undo::list_history(host, *place, places)
                                              : platform::undo::undo_last_run(dos, host, *place, places)};
}

}  // namespace zuz::frontend
