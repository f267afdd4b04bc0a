// What the emulated DOS asks of the disk under a drive, whatever holds it:
// a host folder (folder_storage.h) or a FAT volume in an image file
// (image_storage.h). Each kind knows only itself; the DOS layer above
// tells them apart nowhere.
//
// The requests: look up an entry and list a folder, open a folder below
// another, open a file to read it, stage a new file's bytes and commit the
// staged file under a name (new, or in place of a file, all or nothing),
// remove a file, make and remove a folder, rename a file over another,
// sync; the drive's lock, who holds it, and whether another program has
// the disk open; time stamps and the read-only attribute (as the owner's
// write permission of a status). Results are 0 (or a count) or a negated
// errno, which the DOS layer turns into DOS errors; a storage's host calls
// go through the host interface, so that a test's host can fail any of
// them.
//
// A request begins with begin_request and open_root, and walks down from
// that root by open_folder. Folders and files are objects of the storage
// that opened them, handed back only to it; dropping one closes it (a
// staged file not yet committed is discarded, leaving nothing behind).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_file_system.h"

namespace zuz::platform {

class DriveStorage {
public:
    // A folder of the drive, open for one request.
    class Folder {
    public:
        virtual ~Folder() = default;
    };
    // A file of the drive open for reading, or a new file being staged.
    class File {
    public:
        virtual ~File() = default;
    };

    virtual ~DriveStorage() = default;

    // What stood at the drive's host path when the storage was opened (its
    // device and inode): the disk a diskette drive holds, and what two
    // drives of one run share a lock on.
    virtual const HostStatus& identity() const = 0;
    // Which volume of which file the drive is, for drives that share one
    // volume ("DEV:INODE:OFFSET"); empty where each drive keeps its own.
    virtual std::string shared_place() const { return {}; }
    // 0 while the storage is still there on the host; a negated errno once
    // it is gone (a fixed drive's folder removed).
    virtual int check_present() = 0;
    // A request starts: what was read of the disk before is read again.
    virtual void begin_request() = 0;
    // The drive's root, for one request.
    virtual int open_root(std::unique_ptr<Folder>& root) = 0;
    // The root as held since the storage was opened, for what the run
    // does to the drive as a whole (its leftovers removed).
    virtual const Folder& held_root() const = 0;

    // The drive's lock (dos.h): try_lock is 0 when taken, -EWOULDBLOCK when
    // another run holds it; lock_holder tells who does where the host can.
    virtual int try_lock() = 0;
    virtual long lock_holder() = 0;
    // Another program that has the disk open, where that matters (dos.h).
    virtual std::optional<HostProcess> other_opener() = 0;
    // Removes what killed runs of this program left on the drive (their
    // staged files), under the run's lock.
    virtual void remove_leftovers() = 0;
    // The disk is out of its drive: the lock on it is let go, and no drive
    // request comes any more. A file still open on it may go on where the
    // kind allows (a host file), or fails from now on (-EBADF).
    virtual void take_out() = 0;

    // Looking up. Entries come without "." and ".."; a name is the entry's
    // as the storage holds it.
    virtual int list(const Folder& folder, std::vector<HostEntry>& entries) = 0;
    virtual int entry_status(const Folder& folder, const std::string& name, HostStatus& status) = 0;
    virtual int folder_status(const Folder& folder, HostStatus& status) = 0;
    // The folder `name` of `parent`, never through a link.
    virtual int open_folder(const Folder& parent, const std::string& name, std::unique_ptr<Folder>& folder) = 0;

    // Files. open_file never blocks and never follows a link; a file
    // opened with `for_writing` is opened only to learn whether it could
    // be replaced, and is never written. It may be something other than a
    // plain file (file_status tells).
    virtual int open_file(const Folder& folder, const std::string& name, bool for_writing,
                          std::unique_ptr<File>& file) = 0;
    virtual int file_status(const File& file, HostStatus& status) = 0;
    virtual ssize_t read(File& file, void* buffer, std::size_t size) = 0;
    virtual off_t seek(File& file, off_t offset, int whence) = 0;
    virtual int set_modified_time(File& file, const timespec& time) = 0;
    // Closes a file opened for reading, with the close's own result.
    virtual int close(std::unique_ptr<File> file) = 0;
    // Gives a file opened for reading a second name in a folder of the host
    // (the undo record's), where the drive's files are the host's own;
    // -EXDEV where they are not (an image's).
    virtual int link_into_host(File& file, int host_folder_fd, const std::string& name)
    {
        (void)file;
        (void)host_folder_fd;
        (void)name;
        return -EXDEV;
    }

    // A new file's bytes, staged in `folder` where nothing can reach them
    // until commit; the staged file is locked where the storage has locks,
    // so that no later run takes it for a killed run's.
    virtual int stage(const Folder& folder, std::unique_ptr<File>& file) = 0;
    virtual ssize_t write(File& file, const void* buffer, std::size_t size) = 0;
    // What was written to the file reaches the disk.
    virtual int sync(File& file) = 0;
    // The permissions a staged file is committed with (a replaced file's).
    virtual int set_permissions(File& file, mode_t mode) = 0;
    // Gives the staged file (flushed and synced) the name `name` in its
    // folder: a new entry when `name_was_free` and still free, else in
    // place of the file that has the name, in one step, so that the name
    // is the old file's or the new one's at every moment. 0 once the file
    // has the name (then `file` is done with); otherwise the staged file is
    // still there, for discard.
    virtual int commit(std::unique_ptr<File>& file, const Folder& folder, const std::string& name,
                       bool name_was_free) = 0;
    // Gives a file of the host, open as `host_fd` (an old file the undo
    // record kept as it stood), the name `name` in `folder` as commit does,
    // by a second name of the same file rather than a copy, and `mode`
    // where one is given; -EXDEV, with nothing changed, where the drive's
    // files are not the host's own on that file's file system.
    virtual int commit_host_file(int host_fd, std::optional<mode_t> mode, const Folder& folder,
                                 const std::string& name, bool name_was_free)
    {
        (void)host_fd;
        (void)mode;
        (void)folder;
        (void)name;
        (void)name_was_free;
        return -EXDEV;
    }
    // A staged file given up: nothing of it is left.
    virtual void discard(std::unique_ptr<File> file, const Folder& folder) = 0;

    // Changes of entries.
    virtual int make_folder(const Folder& parent, const std::string& name) = 0;
    virtual int remove_file(const Folder& folder, const std::string& name) = 0;
    // -ENOTEMPTY (or -EEXIST) while the folder holds any entry.
    virtual int remove_folder(const Folder& parent, const std::string& name) = 0;
    // Moves a file to a name in place of any file that has it, in one step.
    virtual int rename(const Folder& from, const std::string& from_name, const Folder& to,
                       const std::string& to_name) = 0;
    // The folder's changes reach the disk.
    virtual int sync(const Folder& folder) = 0;
};

}  // namespace zuz::platform
