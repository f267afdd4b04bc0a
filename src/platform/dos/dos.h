// The emulated DOS: drives that are host folders, the current drive and the
// per-drive current directories, directories and files, and the
// critical-error hook.
//
// Every service reports its outcome as DOS does, with a DosError; none of
// them prints anything except print_string. A request on a diskette drive
// whose disk is out goes through the installed critical-error handler first
// (error code 2, drive not ready) and then fails. A drive letter without a
// mapping is an ordinary failure (invalid drive), never a critical error.
// A host input/output error, or a drive folder that cannot be opened, is the
// critical error "general failure" (0x0C); a write-protected host file system
// is "write protect" (0x00). A request on a character device other than NUL
// meets a critical error with bit 15 of the device word set. The handler's
// answer decides the request's error: ignore gives the ordinary DOS error of
// the trouble, fail (and abort, which cannot end the program here) gives
// fail_on_critical_error; retry tries a drive that was not ready again.
// Without a handler the request fails as on a fail answer.
//
// One run at a time on a drive. A run owns every drive it writes for as
// long as it runs: it holds the drive's exclusive lock, which leaves no file
// behind and is let go when the run ends, however it ends (the lock belongs
// to the open drive, not to a file of its own). The launcher takes the lock
// of every drive it means the run to write before the first screen
// (lock_drive); any other drive is locked by the first request that changes
// it. A request that would change a drive another run holds fails with
// sharing_violation and changes nothing. How a drive is locked is its
// storage's business (drive_storage.h): a folder drive locks the
// descriptor of its own folder (flock); an image drive locks its image file
// the same way.
//
// A disk image that another program has open (an emulator running that
// disk, which may hold sectors of it and write them back over ours) is not
// changed either: the lock of a drive on an image, and the first change of
// it in the run, look for another process that holds the image file open
// (DriveStorage::other_opener), and refuse the drive with
// sharing_violation while one does. A folder drive is not looked at: a
// program that has a folder's files open holds no sectors of a disk.
//
// What a killed run leaves, and what is removed of it: a file being written
// is staged where no DOS name reaches it until it is complete (on a folder
// drive a hidden file, ".zuz-install-" plus a run id, a number and ".part",
// a name no user gives; on an image, clusters without an entry, which
// change no file). Such files, and the names the installer's writers use
// for a moment in a drive's root (set_own_temporaries), are removed by the
// first request of a later run that changes that drive, under that run's
// lock, and never by a run that only reads the drive: a run that writes
// nothing changes nothing.
//
// The public interface below is what the installer relies on; the drives'
// storage (drive_storage.h: host folders and FAT images, reached through a
// host interface a test may replace) lives behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/block_device.h"
#include "platform/journal/change_journal.h"
#include "platform/journal/dos_error.h"
#include "platform/pc/screen.h"

namespace zuz::platform {

class HostFileSystem;

// The low byte that the critical-error handler receives.
namespace critical_error {
inline constexpr std::uint16_t write_protect = 0x00;
inline constexpr std::uint16_t drive_not_ready = 0x02;
inline constexpr std::uint16_t write_fault = 0x0A;
inline constexpr std::uint16_t read_fault = 0x0B;
inline constexpr std::uint16_t general_failure = 0x0C;
// Bit 15 of the device word: the failing device is not a disk.
inline constexpr std::uint16_t device_not_disk = 0x8000;
}  // namespace critical_error

enum class CriticalAction : std::uint16_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

using CriticalErrorHandler = std::function<CriticalAction(
    std::uint16_t error_code, std::uint16_t device_word, std::uint16_t header_segment,
    std::uint16_t header_offset)>;

// Told of every change made on a drive, whatever code made it. Paths are
// full DOS paths in upper case ("C:\CP10\ZUZ").
class DriveEvents {
public:
    virtual ~DriveEvents() = default;
    virtual void made_directory(std::string_view path) = 0;
    virtual void wrote_file(std::string_view path) = 0;
    virtual void deleted_file(std::string_view path) = 0;
    virtual void renamed_file(std::string_view from, std::string_view to) = 0;
};

// Whether the journal is handed the bytes a change leaves at `path`: the
// start-up files CONFIG.SYS and AUTOEXEC.BAT, in any folder.
bool keeps_new_bytes(std::string_view path);

enum class DriveKind { fixed, diskette };

// Whether a drive takes writes. A write-protected drive is a disk with its
// write-protect tab set, whatever the host allows: its folder or image file
// is opened for reading only, every request that would change it meets the
// critical error "write protect" (as on an image file the host will not let
// us write) and nothing of it reaches the journal, and lock_drive takes no
// lock of it (nor looks for another program that has its image open): a
// run that never writes a drive has nothing to own on it.
enum class DriveAccess { read_write, write_protected };

enum class FileMode { read_text, write_text, read_binary, write_binary };

class Dos;

// An open file. Text mode: on reading, a carriage return before a line feed
// is dropped and a byte 0x1A ends the file; on writing, a line feed goes out
// as carriage return and line feed. Writes are buffered: a write error is
// reported by that write or a later one and again by close. A read error
// ends the reading like the end of the file, but it is kept and close
// reports it, so a reader learns whether it saw the whole file.
//
// A file opened for writing is put in place when it is closed: close stores
// the data, then gives it the target's name in one step, and only then is
// the file told as written. Until then the target keeps its old content (a
// reader of it sees that); a close that fails, or a file destroyed without
// close, leaves the target exactly as it was. Once the file has the name,
// close reports success: the file is saved, and nothing that follows (the
// sync of its folder) can undo that. A file must not outlive the Dos that
// opened it.
class DosFile {
public:
    DosFile();
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    ~DosFile();

    // The next byte, or -1 at the end of the file (or at 0x1A in text mode)
    // and after a read error.
    int read_byte();
    // Reading by blocks: up to `size` bytes into `buffer`, in text mode as
    // read_byte gives them. A count of 0 without an error is the end of the
    // file; a host error is reported here as the request's DOS error (a
    // file opened for writing cannot be read: access_denied).
    struct ReadResult {
        std::size_t count = 0;
        DosError error = DosError::none;
    };
    ReadResult read(char* buffer, std::size_t size);
    // How many bytes the file holds on its drive, as stored, without moving
    // the reading on: so that a reader can make room for all of it at once.
    // The NUL device holds none. Nothing where the host cannot tell; when it
    // cannot take the reading back to where it was, that ends the reading
    // as a read error does.
    std::optional<std::size_t> stored_size();
    DosError write(std::string_view bytes);
    DosError close();
    // Drops the file without putting it in place: a file being written
    // leaves its target as it was, with nothing of the new data anywhere.
    void discard();

    // Whether both are open on one host file, whatever names reached it
    // (another case, "." and "..", two drives on one folder). False when
    // either cannot be told: the NUL device, a host call that failed. A file
    // being written is the staged file that takes its writes, not its target.
    bool same_file(const DosFile& other) const;

    struct Impl;
    explicit DosFile(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

struct OpenResult {
    DosFile file;
    DosError error = DosError::none;
    bool ok() const { return error == DosError::none; }
};

class Dos {
public:
    // The screen takes print_string's output; the host file system carries
    // every host call, so tests can hand in one that fails on purpose.
    Dos(Screen& screen, HostFileSystem& host);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Building the machine (the launcher, tests). mount fails with
    // invalid_drive for a letter outside A to Z, file_exists for a letter
    // mapped already, and path_not_found when a fixed drive's folder cannot
    // be opened. A fixed drive's folder is opened here and used from then on,
    // wherever its host path later leads. A diskette drive's disk is in
    // while its folder exists (a folder, not a link to one) and it has not
    // been taken out with set_disk_inserted; the folder is opened when the
    // disk is found in.
    DosError mount(char letter, const std::string& host_folder, DriveKind kind,
                   DriveAccess access = DriveAccess::read_write);
    // A drive on a FAT image file (partition 0: a raw volume, or the first
    // FAT partition of a partitioned image; 1 to 4: that primary partition,
    // from 5: that logical drive). A fixed
    // drive's image is opened here; a diskette drive's disk is in while a
    // regular file stands at the path. Empty, or why the image cannot be a
    // drive (to follow "FILE: ").
    std::string mount_image(char letter, const std::string& image_file, int partition, DriveKind kind,
                            DriveAccess access = DriveAccess::read_write);
    // Why the disk image in a drive was refused the last time its disk went
    // in (to follow "FILE: "); empty when it was used, or the drive is not
    // on an image.
    std::string disk_refusal(char letter) const;
    // A fixed drive whose folder is made when the run first writes to it,
    // so that a run that writes nothing makes nothing. While the folder is
    // not there the drive reads as an empty disk; the first request that
    // makes a directory or opens a file for writing on it makes the folder
    // and the missing folders above it, up from `existing_base` (a folder
    // above `host_folder` that is never made: without it the request fails
    // with path_not_found). A folder that is there at mount, or that
    // appears later, is used as mount uses it.
    DosError mount_made_on_write(char letter, const std::string& host_folder, const std::string& existing_base);
    void set_disk_inserted(char letter, bool inserted);
    // Takes the lock of a mapped drive for the rest of the run (see the top
    // of the file). error is none when the run holds it now (also on a host
    // whose file system has no locks, where nothing can be held), and
    // sharing_violation when another run holds it, with that run's process
    // where the host tells, or when another program has the drive's image
    // open (held_open, with its process and name); not_ready for a diskette
    // drive without its disk, general_failure when the host fails,
    // invalid_drive without a mapping. A drive whose folder is not made yet
    // (mount_made_on_write) has nothing to lock: none, and its first write
    // takes the lock.
    struct DriveLock {
        DosError error = DosError::none;
        std::optional<long> holder;
        bool held_open = false;
        std::string holder_name;  // a program that has the image open, as the host names it
    };
    DriveLock lock_drive(char letter);
    // Names (DOS names, "ROREVUVA.TMP") that the installer's writers use in
    // a drive's root for a moment: one that a killed run left is removed
    // with the drive's other leftovers.
    void set_own_temporaries(std::vector<std::string> root_names);
    void set_critical_error_handler(CriticalErrorHandler handler);
    void set_events(DriveEvents* events);
    void set_journal(ChangeJournal* journal);
    // What the disk of every container image mounted from now on passes
    // through before its volume sits on it (tests: a wrapper that fails
    // block calls).
    void set_device_filter(image::DeviceFilter filter);

    // Drive table.
    int current_drive() const;  // 0 = A
    void select_drive(int drive);  // an invalid drive leaves the current one
    // The current directory of a drive (0 = A) as a full path with its drive
    // letter, "C:\" or "C:\CP10". Empty for a drive that is not mapped.
    std::string current_directory(int drive) const;
    std::string current_directory() const { return current_directory(current_drive()); }

    // Directories; paths may carry a drive and be absolute or relative.
    DosError change_directory(std::string_view path);
    DosError make_directory(std::string_view path);
    // What stands at a path: none, a file or a directory (a drive's root
    // is a directory). An entry that is neither is access_denied.
    DosError entry_kind(std::string_view path, EntryKind& kind);
    // Removes an empty directory: access_denied while it holds any entry
    // (or is read-only, or is the current directory of its drive),
    // path_not_found when no directory stands there.
    DosError remove_directory(std::string_view path);

    // Files.
    // Opening for writing fails at once where the file could not be made
    // (a directory or a read-only file of that name, a read-only folder, a
    // write-protected disk); the new content replaces an existing file, or
    // makes a missing one (its name in upper case), when the file is closed.
    // A file made new on a folder drive takes the host name `new_name`
    // instead where that is its DOS name in other letter case (a file put
    // back under the name it had).
    OpenResult open(std::string_view path, FileMode mode, std::string_view new_name = {});
    // Puts a file of the host, open as `host_fd` (an old file the undo
    // record kept as it stood), in place of the file at `path`, with the
    // checks and the one step of a file written there and closed, and the
    // replaced file's permissions, but as a second name of that file rather
    // than a copy of its bytes: then `put` is set. Where it cannot be (no
    // file stands there, a drive of an image or of another file system, a
    // run's record being kept, permissions that let others write) nothing
    // is changed and `put` stays false, for the bytes to be copied instead.
    DosError put_host_file(std::string_view path, int host_fd, bool& put);
    DosError remove_file(std::string_view path);
    // Gives a file the time its content last changed (a file put back by
    // an undo gets its own time back): on a folder drive the host file's
    // modification time, on an image the date and time of its entry.
    DosError set_file_time(std::string_view path, const timespec& time);
    DosError file_time(std::string_view path, timespec& time);
    // replace_file puts the complete, closed file `replacement` in place of
    // `target` (on the same drive) with one rename over it, after syncing
    // its data, then syncs the directory. The old file is never deleted
    // first, so at every moment one of the two complete files has the name.
    // Once renamed the file is in place and the result is none, whatever the
    // directory's sync says. A read-only target is not replaced.
    DosError replace_file(std::string_view replacement, std::string_view target);

    // The run is over before the installer is (no key will come, a
    // termination signal): every file still open for writing is dropped as
    // if destroyed, so that nothing of it stays on a drive and its target
    // keeps its old content, and every later request fails as on a drive
    // that is not there (invalid_drive), so that nothing is changed while
    // the installer makes its way out.
    void end_run();

    // The print-string service: writes text up to, not including, '$'.
    void print_string(std::string_view dollar_terminated);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace zuz::platform
