/*
 * Turns the launcher's options into drive mappings, checks them, and mounts them in the emulated
 * DOS. plan_drives picks the mappings, the checks after it only look at the host, and
 * assemble_drives mounts, locks and then selects the start directory. Whether a path stands for a
 * disk image is worked out from the host's files each time image_source is called, so the checks
 * and the mount each ask anew and may see different files. Failures travel as text for the user,
 * an empty string meaning success.
 */
#include "frontend/launcher/machine_setup.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "frontend/launcher/demo_machine.h"
#include "frontend/launcher/host_paths.h"
#include "platform/ascii.h"
#include "platform/image/image_volume.h"

namespace zuz::frontend {

namespace {

struct PerUserFolder {
    std::string base;     // the folder that must exist; empty: none must
    std::string machine;  // the machine's folder, made below it
};

// What is wrong with a variable that names no per-user folder.
std::string unusable(std::string_view name, const char* value)
{
    if (!value)
        return std::string(name) + " is not set";
    if (value[0] == '\0')
        return std::string(name) + " is empty";
    // Only a relative path gets this far: per_user_data_folder has already returned for a value
    // that begins with '/'.
    return std::string(name) + " is " + platform::escaped_text(value) + ", not an absolute path";
}

std::string unusable_variables(const char* data_home, const char* home)
{
    if (!data_home && !home)
        return "neither XDG_DATA_HOME nor HOME is set";
    return unusable("XDG_DATA_HOME", data_home) + " and " + unusable("HOME", home);
}

// $XDG_DATA_HOME counts only when it is an absolute path, and is made when
// it is missing, as the base directory convention asks; a home is never
// made.
PerUserFolder per_user_data_folder(const EnvironmentLookup& environment, std::string& error)
{
    const char* data_home = environment("XDG_DATA_HOME");
    // XDG_DATA_HOME=/data gives the machine /data/zuz-install. The empty base makes
    // prepare_drive_folders skip its check of the parent, and mount_drives passes "/" in its
    // place.
    if (data_home && data_home[0] == '/')
        return {{}, std::string(data_home) + "/zuz-install"};
    const char* home = environment("HOME");
    // HOME=/home/u gives /home/u/.local/share/zuz-install with /home/u as the base, so a home that
    // is missing is reported by prepare_drive_folders.
    if (home && home[0] == '/')
        return {home, std::string(home) + "/.local/share/zuz-install"};
    error = "cannot find the per-user folder for drive C: (" + unusable_variables(data_home, home) +
            "); name the drives with --drive";
    return {};
}

// A folder that does not exist, named with a comma: perhaps a mistyped
// ",floppy" or ",ro" rather than a folder whose name holds a comma.
std::string suffix_hint(const std::string& folder)
{
    const std::size_t comma = folder.rfind(',');
    // Only letters after the last comma earn the hint: "/tmp/a,flopy" gives ",flopy", while
    // "/tmp/a,b2" and "/tmp/a,b/c" give nothing, and neither does a comma at the very end.
    if (comma == std::string::npos || comma + 1 == folder.size())
        return {};
    for (std::size_t i = comma + 1; i < folder.size(); ++i)
        if (!std::isalpha(static_cast<unsigned char>(folder[i])))
            return {};
    return " (" + folder.substr(comma) +
           " is not a known suffix; a diskette drive is X=DIR,floppy, a write-protected one X=DIR,ro)";
}

// Returns the first mapping with exactly this letter, case included, or nullptr. The pointer is
// into the caller's vector and lasts only as long as that vector is left unchanged.
const DriveMapping* find_drive(const std::vector<DriveMapping>& drives, char letter)
{
    for (const DriveMapping& drive : drives)
        if (drive.letter == letter)
            return &drive;
    return nullptr;
}

bool image_file_name(const std::string& path)
{
    // A slash after the last dot means that the dot belongs to a folder's name, so "/a.img/disk"
    // has no extension here.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string lower;
    for (const char c : path.substr(dot))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".img" || lower == ".ima" || lower == ".vfd" || lower == ".flp" || lower == ".dsk";
}

// The N of a path that ends in "@N" (1 to 999, with no leading zero): a
// primary partition 1 to 4, or a logical drive from 5; 0 for any other path.
int partition_suffix(const std::string& path)
{
    const std::size_t at = path.rfind('@');
    // At most three digits may follow the '@', which keeps the number within 999. For "d.img@12"
    // the '@' is at 5 and the size is 8, so 3 characters remain and the loop makes 1, then 12.
    if (at == std::string::npos || at + 1 == path.size() || path.size() - at > 4 || path[at + 1] == '0')
        return 0;
    int number = 0;
    for (std::size_t i = at + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9')
            return 0;
        number = number * 10 + (path[i] - '0');
    }
    return number;
}

// stat follows symbolic links, so a link to an image file counts as one. A path that cannot be
// examined for whatever reason counts as no file.
bool regular_file(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// "V:, A:", in the order the drives were given.
std::string drive_letters(const std::vector<DriveMapping>& drives)
{
    std::string letters;
    for (const DriveMapping& drive : drives)
        letters += (letters.empty() ? "" : ", ") + std::string(1, drive.letter) + ":";
    return letters;
}

}  // namespace

namespace {

// The order of the tests decides what an ambiguous path means. A mapping already marked as an
// image is taken without a look at the host, and the whole path is tried as a file before its "@N"
// is split off, so an existing file named "disk@2" is used whole, as partition 0.
std::optional<ImageSource> image_at(const DriveMapping& drive)
{
    const std::string& path = drive.host_folder;
    // The per-user drive C: is a folder the installer makes.
    if (drive.creation == FolderCreation::create)
        return std::nullopt;
    if (drive.image)
        return ImageSource{path, drive.partition};
    if (regular_file(path))
        return ImageSource{path, 0};
    if (const int partition = partition_suffix(path); partition != 0) {
        const std::string file = path.substr(0, path.rfind('@'));
        // With /d/hd.img a regular file, "/d/hd.img@2" becomes that file and partition 2. For a
        // diskette drive the file may still be absent, provided that its name ends as an image's
        // does.
        if (regular_file(file) ||
            (drive.kind == platform::DriveKind::diskette && !path_exists(file) && image_file_name(file)))
            return ImageSource{file, partition};
    }
    if (drive.kind == platform::DriveKind::diskette && !path_exists(path) && image_file_name(path))
        return ImageSource{path, 0};
    return std::nullopt;
}

}  // namespace

std::optional<ImageSource> image_source(const DriveMapping& drive)
{
    std::optional<ImageSource> image = image_at(drive);
    // Write protection is applied here, once for every way image_at can recognise an image, so
    // callers take the access from the result.
    if (image && drive.write_protected)
        image->access = platform::image::WriteAccess::read_only;
    return image;
}

DrivePlan plan_drives(const LauncherOptions& options, const EnvironmentLookup& environment)
{
    DrivePlan plan;
    // The demo wins over drives named in the options, and the per-user machine is used only when
    // neither is given.
    if (options.demo) {
        plan.drives = demo_drives({});
    } else if (!options.drives.empty()) {
        plan.drives = options.drives;
    } else {
        const PerUserFolder folder = per_user_data_folder(environment, plan.error);
        // Returns before the start directory is checked, since with no drives that check would
        // replace the reason with a less useful one.
        if (!plan.error.empty())
            return plan;
        // Drive A: must be there already, while C: may be made later below folder.base;
        // prepare_drive_folders and mount_drives treat the two differently because of this.
        plan.drives.push_back(
            {'A', folder.machine + "/drive_a", platform::DriveKind::diskette, FolderCreation::must_exist});
        plan.drives.push_back(
            {'C', folder.machine + "/drive_c", platform::DriveKind::fixed, FolderCreation::create, folder.base});
    }
    const std::string start_dir(options.start_dir.value_or(std::string(default_start_dir)));
    if (!find_drive(plan.drives, start_dir[0]))
        plan.error = (options.start_dir ? "--start-dir " + start_dir : "the start directory " + start_dir) +
                     ": drive " + start_dir[0] + ": is not mapped; the drives are " + drive_letters(plan.drives) +
                     (options.start_dir ? "" : " (give --start-dir)");
    return plan;
}

std::string diskette_folder_note(const LauncherOptions& options, const std::vector<DriveMapping>& drives)
{
    // Any of these options means that drive A: need not be the per-user machine's folder, so the
    // note would mislead.
    if (!options.drives.empty() || options.emulator_conf || options.demo)
        return {};
    const DriveMapping* diskette = find_drive(drives, 'A');
    if (!diskette || path_exists(diskette->host_folder))
        return {};
    return "drive A: is the folder " + platform::escaped_text(diskette->host_folder) +
           ", which is not there: no diskette is in A: until that folder holds the ZUZ drivers diskette's files";
}

std::string prepare_drive_folders(const std::vector<DriveMapping>& drives)
{
    for (const DriveMapping& drive : drives) {
        if (drive.kind != platform::DriveKind::fixed || image_source(drive))
            continue;
        const std::string folder = platform::escaped_text(drive.host_folder);
        const bool exists = path_exists(drive.host_folder);
        // The parent is checked even when the folder itself exists. A missing folder is then
        // accepted, but an existing path goes on to the is_folder test, so a plain file in the
        // folder's place is refused.
        if (drive.creation == FolderCreation::create) {
            // Made by the run's first write (assemble_drives), not here.
            if (!drive.made_below.empty() && !is_folder(drive.made_below))
                return "the folder " + platform::escaped_text(drive.made_below) + " does not exist, so drive " +
                       drive.letter + ": is not made in it; name the drives with --drive";
            if (!exists)
                continue;
        }
        if (!is_folder(drive.host_folder))
            return std::string("drive ") + drive.letter + ": " + folder +
                   (exists ? " is not a folder" : " does not exist" + suffix_hint(drive.host_folder));
    }
    return {};
}

std::string check_disk_step(const ScriptStep& step, const std::vector<DriveMapping>& drives)
{
    if (step.kind != ScriptStep::Kind::disk)
        return {};
    const DriveMapping* drive = find_drive(drives, step.drive);
    if (!drive || drive->kind != platform::DriveKind::diskette)
        return disk_token(step.drive, step.change) + ": drive " + step.drive + ": is not a diskette drive";
    return {};
}

std::string check_script_drives(const std::vector<ScriptStep>& steps, const std::vector<DriveMapping>& drives)
{
    // Stops at the first wrong step and puts its line in the script before the reason.
    for (const ScriptStep& step : steps)
        if (const std::string error = check_disk_step(step, drives); !error.empty())
            return "line " + std::to_string(step.line) + ": " + error;
    return {};
}

namespace {

// Every fixed drive is the run's own while it runs, since any of them may be
// written (the start-up files, the drivers, the settings, an output file);
// one on a disk image that another program has open is refused. A
// write-protected drive is never written, so it is not locked (lock_drive).
// A diskette drive is the drivers' source that runs on other drives share:
// it is locked only by a run that changes it, at that change.
std::string lock_fixed_drive(platform::Dos& dos, const DriveMapping& drive)
{
    if (drive.kind != platform::DriveKind::fixed)
        return {};
    const platform::Dos::DriveLock lock = dos.lock_drive(drive.letter);
    const std::string named = std::string("drive ") + drive.letter + ": (" + platform::escaped_text(drive.host_folder) + ")";
    switch (lock.error) {
    case platform::DosError::none: return {};
    case platform::DosError::sharing_violation:
        // held_open tells another program that has the image open from another installer run
        // holding the lock, and the user needs different advice for each.
        if (lock.held_open)
            return named + " is open in process " + std::to_string(lock.holder.value_or(0)) +
                   (lock.holder_name.empty() ? std::string() : " (" + platform::escaped_text(lock.holder_name) + ")") +
                   "; close it, then run the installer again";
        return named + " is in use by another run of the installer" +
               (lock.holder ? ", process " + std::to_string(*lock.holder) : std::string()) +
               "; try again once it has ended";
    default: return "cannot lock " + named;
    }
}

platform::DriveAccess access_of(const DriveMapping& drive)
{
    return drive.write_protected ? platform::DriveAccess::write_protected : platform::DriveAccess::read_write;
}

std::string refused_image(const ImageSource& image, char letter, const std::string& why)
{
    return "cannot use " + platform::escaped_text(image.file) + " as drive " + letter + ": " + why;
}

}  // namespace

std::vector<std::string> refused_diskette_images(platform::HostFileSystem& host,
                                                 const std::vector<DriveMapping>& drives)
{
    std::vector<std::string> lines;
    for (const DriveMapping& drive : drives) {
        const std::optional<ImageSource> image = image_source(drive);
        // An image file that is not there yet is passed over, since its disk may go in later; only
        // one that exists can be refused. Unlike mount_drives, this gathers a line for every such
        // drive.
        if (drive.kind != platform::DriveKind::diskette || !image || !regular_file(image->file))
            continue;
        if (const std::string why = platform::image::image_refusal(host, image->file, image->partition, image->access);
            !why.empty())
            lines.push_back(refused_image(*image, drive.letter, why));
    }
    return lines;
}

std::string mount_drives(platform::Dos& dos, const std::vector<DriveMapping>& drives)
{
    // The first failure ends the loop, and the drives mounted before it are not unmounted here.
    for (const DriveMapping& drive : drives) {
        if (const std::optional<ImageSource> image = image_source(drive)) {
            if (const std::string why =
                    dos.mount_image(drive.letter, image->file, image->partition, drive.kind, access_of(drive));
                !why.empty())
                return refused_image(*image, drive.letter, why);
            continue;
        }
        // A folder that may be made is mounted without having to exist, together with the folder
        // it is made below; any other must open now.
        const platform::DosError error =
            drive.creation == FolderCreation::create
                ? dos.mount_made_on_write(drive.letter, drive.host_folder,
                                          drive.made_below.empty() ? "/" : drive.made_below)
                : dos.mount(drive.letter, drive.host_folder, drive.kind, access_of(drive));
        if (error != platform::DosError::none)
            return std::string("cannot use ") + platform::escaped_text(drive.host_folder) + " as drive " + drive.letter + ": " +
                   (!path_exists(drive.host_folder) ? "it does not exist"
                    : is_folder(drive.host_folder)  ? "the folder cannot be opened"
                                                    : "it is neither a folder nor a disk image");
    }
    return {};
}

std::string assemble_drives(platform::Dos& dos, const std::vector<DriveMapping>& drives, std::string_view start_dir)
{
    // Mounting comes first because lock_fixed_drive refers to a drive by its letter alone, and the
    // start directory last because it lies on one of these drives.
    if (std::string error = mount_drives(dos, drives); !error.empty())
        return error;
    for (const DriveMapping& drive : drives)
        if (const std::string error = lock_fixed_drive(dos, drive); !error.empty())
            return error;
    // Drives count from 0 for A:, so "C:\" selects 2. This needs a start directory that begins
    // with an upper-case drive letter, and plan_drives has matched that letter against the
    // mappings.
    dos.select_drive(start_dir[0] - 'A');
    if (dos.change_directory(start_dir) != platform::DosError::none)
        return "the start directory " + std::string(start_dir) + " does not exist";
    return {};
}

}  // namespace zuz::frontend
