// The drive table and the pieces that the emulated DOS's services share:
// the mapped drives with their storage and current directories, the
// current drive, the critical-error handler and the change listener, the
// files open for writing, and the turning of host errors into DOS errors
// (through the critical-error hook where DOS would meet a hardware error).
//
// A drive's storage (drive_storage.h) is opened once: a fixed drive's when
// it is mounted, a diskette drive's when its disk goes in, that is when
// what stands at its host path is other than the disk held (never through
// a link). Every request starts from that storage's root, so a folder
// swapped for a link while the installer waits never sends a request
// elsewhere.
//
// Invariants: a drive's current directory is a list of DOS names (upper
// case, 8.3) from its root; the current drive is always a mapped drive once
// one has been selected.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drive_storage.h"
#include "platform/dos/folder_storage.h"
#include "platform/host/host_file_system.h"
#include "platform/image/image_volume.h"

namespace zuz::platform {

// How a drive reaches its storage, as the launcher named it (a folder, or
// a partition of an image file): what kind of host entry at the drive's
// host path is a disk (S_IFDIR, S_IFREG), and the opening of the storage
// there, with why it cannot be where that says more.
struct StorageOpener {
    mode_t disk_type = 0;
    std::function<int(HostFileSystem::FinalLink final_link, std::unique_ptr<DriveStorage>& storage,
                      std::string& reason)>
        open;
};

struct Drive {
    std::string host_path;
    DriveKind kind = DriveKind::fixed;
    bool inserted = true;  // a diskette not taken out with set_disk_inserted
    StorageOpener opener;
    // None while a diskette drive has no disk. Drives on one volume of one
    // image file share its storage.
    std::shared_ptr<DriveStorage> storage;
    std::vector<std::string> current;
    // Why the disk was refused when it last went in (an image that is no
    // FAT volume); empty when it was used.
    std::string refusal;
    // A disk that takes no writes, whatever the host allows (the user's
    // choice): every change of it fails as on a write-protected disk, before
    // anything of it reaches the journal, and it is never locked, since the
    // run never writes it.
    bool write_protected = false;
    // The run holds the drive's lock (on the storage held: a diskette that
    // comes out takes the lock with it).
    bool locked = false;
    // The drive has been made ready for this run's writes: locked where the
    // host has locks, and the leftovers of killed runs removed.
    bool claimed = false;
    // Set for a drive whose folder is made on the first write
    // (mount_made_on_write): the folder above it that must exist. Until the
    // folder is there, `storage` is none and the drive is an empty disk.
    std::string made_below;
};

// A folder of a drive open for one request, with the storage it lies on.
struct FolderRef {
    std::shared_ptr<DriveStorage> storage;
    std::unique_ptr<DriveStorage::Folder> folder;  // closed before its storage goes

    explicit operator bool() const { return folder != nullptr; }
    const DriveStorage::Folder& get() const { return *folder; }
    void reset()
    {
        folder.reset();
        storage.reset();
    }
};

// The change journal when the run keeps one, with the digest of each file
// this run has written, by its DOS path, so that putting one in place by
// rename need not read it again. A path leaves the list when the run
// removes or moves it.
struct JournalLink {
    ChangeJournal* sink = nullptr;
    std::vector<std::pair<std::string, Digest>> written_digests;
};

struct Dos::State {
    State(Screen& screen_, HostFileSystem& host_) : screen(screen_), host(host_) {}

    Screen& screen;
    // Every host call of every drive's storage goes through `host`.
    HostFileSystem& host;
    // This run's names for the staged files of its folder drives, which
    // share them.
    HiddenNames hidden_names;
    std::array<std::optional<Drive>, 26> drives{};
    int current_drive = 2;
    CriticalErrorHandler handler;
    DriveEvents* events = nullptr;
    image::ContainerDisks container_disks;
    JournalLink journal;
    // Names in a drive's root that the installer's writers use for a moment
    // (set_own_temporaries).
    std::vector<std::string> own_temporaries;
    // Every file open for writing and not yet closed or dropped.
    std::vector<DosFile::Impl*> unfinished_writes;
    // Dos::end_run was called: no request reaches a drive any more.
    bool run_ended = false;

    // Calls the handler for a disk (drive number in the low byte) or, with
    // critical_error::device_not_disk, another device. Returns the error
    // the request then fails with: `ordinary` when the handler ignores the
    // error, fail_on_critical_error when it fails (or aborts) the request.
    DosError critical(std::uint8_t error_code, std::uint16_t device_word, DosError ordinary);
    // A failed host call on a drive: EIO and EROFS are hardware errors that
    // go through the hook, other errors become `ordinary` or their own DOS
    // error (a full disk, too many open files).
    DosError host_error(int negative_errno, int drive, DosError ordinary);
};

// A drive's root folder for one request (dos_drive.cpp). A diskette drive
// without its disk is "drive not ready"; a folder that cannot be reached is
// a general failure; the handler may ask for another try. A drive whose
// folder is made on the first write and is not there yet gives none with
// `root` left empty: an empty disk.
DosError open_root(Dos::State& state, int drive, FolderRef& root);

// Every request that changes a drive calls this first, once its path has
// led to the drive's folder: the first time on a drive (on a diskette, on
// each disk), the run takes the drive's lock where it does not hold it yet,
// and then removes what killed runs left there (their staged files and
// the own temporaries in the root). A drive that another run holds is a
// sharing violation, and nothing is changed on it.
DosError claim_for_writing(Dos::State& state, int drive);

// Every request that makes a directory or a file calls this first: on a
// drive whose folder is made on the first write and is not there yet, it
// makes the folder (and those above it) and opens it. none when the drive
// has its folder.
DosError make_folder_for_writing(Dos::State& state, int drive);

// An entry of a drive as a request has found it: the folder it stands in,
// its name there (empty: none stands there yet) and its DOS path.
struct DriveEntry {
    int drive = 0;
    const FolderRef& folder;
    std::string name;
    std::string path;
};

// A plain file opened, with its status.
struct PlainFile {
    DosError error = DosError::none;
    std::unique_ptr<DriveStorage::File> file = {};
    HostStatus status = {};
};

// Opens an entry that must be a plain file. What stands under the name may
// have changed since the folder was listed (a file swapped for a FIFO, a
// link or a directory): the open never blocks and never follows a link, and
// anything but a plain file is refused, as DOS refuses a name that is no
// file.
PlainFile open_plain_file(Dos::State& state, const DriveEntry& entry, bool for_writing);

// DOS's read-only attribute is the owner's write permission, for whoever
// runs the installer: a file or folder without it is never changed.
inline bool read_only(const HostStatus& status) { return (status.mode & 0200) == 0; }

// The journal's part of a change (dos_journal.cpp). Each tells the journal,
// when there is one, of a change about to be made to an entry, and returns
// the error the request fails with when the journal cannot keep it or the
// old bytes cannot be read. Without a journal they do nothing.
DosError journal_file_write(Dos::State& state, const DriveEntry& entry, const std::optional<Digest>& new_digest,
                            const std::optional<std::string>& new_bytes);
DosError journal_file_removal(Dos::State& state, const DriveEntry& entry);
// A file moved from one name to another in one step (a rename, a replace).
DosError journal_file_move(Dos::State& state, const DriveEntry& from, const DriveEntry& to);
DosError journal_directory(Dos::State& state, const std::string& path, EntryKind before, EntryKind after);

}  // namespace zuz::platform
