// Building the emulated PC's drives from the command line: which host
// folders become which drives, the per-user machine when no drive is named,
// and the DOS current directory at start. Every check here runs before the
// installer starts, so a mistake on the command line never reaches it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/launcher/key_script.h"
#include "frontend/launcher/launcher_options.h"
#include "platform/dos/dos.h"
#include "platform/image/fat_volume.h"

namespace zuz::frontend {

// Looks up an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

struct DrivePlan {
    std::vector<DriveMapping> drives;
    std::string error;
};

// The drives named on the command line, or the per-user machine: C: in
// $XDG_DATA_HOME/zuz-install/drive_c (made by the first run that writes to
// it) and the diskette
// drive A: in .../drive_a. For --demo the demo machine's drives, whose
// folders are named only when the machine is made (demo_machine.h).
DrivePlan plan_drives(const LauncherOptions& options, const EnvironmentLookup& environment);

// Checks that every fixed drive's folder is there, or, for a folder made on
// the first write, the folder it is made in. Makes nothing. Returns what is
// wrong, empty when all is well.
std::string prepare_drive_folders(const std::vector<DriveMapping>& drives);

// A drive on a disk image: its path names a regular file, or FILE@N with
// FILE one (partition N of a partitioned image); a diskette drive's path
// that names nothing yet is an image when it ends as image files do (.img,
// .ima, .vfd, .flp, .dsk), since its disk may go in later. A
// write-protected drive's image is opened for reading only, even to look
// at it.
struct ImageSource {
    std::string file;
    int partition = 0;
    platform::image::WriteAccess access = platform::image::WriteAccess::read_write;
};
std::optional<ImageSource> image_source(const DriveMapping& drive);

// For a run on the per-user machine whose diskette folder is not there:
// the line that names the folder which is drive A:, since the insert-disk
// prompt alone does not say where the disk goes. Empty otherwise.
std::string diskette_folder_note(const LauncherOptions& options, const std::vector<DriveMapping>& drives);

// Every diskette step of a key script must name a diskette drive: what is
// wrong with one step (empty for a key, or a step that is right), and with
// the first wrong step of a script, named by its line.
std::string check_disk_step(const ScriptStep& step, const std::vector<DriveMapping>& drives);
std::string check_script_drives(const std::vector<ScriptStep>& steps, const std::vector<DriveMapping>& drives);

// The DOS current drive and directory at start when --start-dir is not given.
inline constexpr std::string_view default_start_dir = "C:\\";

// Mounts the drives, takes the lock of every fixed drive for the run (a
// drive that another run holds is refused, naming it and, where the host
// tells, that run's process) and makes `start_dir` the current drive and
// directory. A folder that may be made is made only when the run first
// writes to its drive; until then the drive is an empty disk, and its lock
// is taken at that write.
std::string assemble_drives(platform::Dos& dos, const std::vector<DriveMapping>& drives,
                            std::string_view start_dir);

// The line for each diskette drive whose disk image is there but cannot be
// used, as a fixed drive's image is refused at start; the run goes on, the
// drive reading as a disk that cannot be read until another goes in.
std::vector<std::string> refused_diskette_images(platform::HostFileSystem& host,
                                                 const std::vector<DriveMapping>& drives);

// Only mounts the drives, for a command that reads them: an empty string,
// or why a drive cannot be used (a folder or image that does not exist, a
// partition the image does not have).
std::string mount_drives(platform::Dos& dos, const std::vector<DriveMapping>& drives);

}  // namespace zuz::frontend
