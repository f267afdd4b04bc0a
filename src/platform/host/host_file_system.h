// Every host call of the emulated DOS goes through this interface, so that
// tests can make chosen calls fail.
//
// The calls are the POSIX *at() family on descriptors: the DOS layer opens a
// drive's folder once, when the drive is mounted (a diskette drive's when
// its disk goes in), and walks down from that descriptor, so no host path
// string below a drive folder is ever built and a folder swapped for a link
// later is never followed. A call returns a non-negative value on success
// and the negated errno on failure, as the kernel does.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace zuz::platform {

enum class HostEntryKind { file, directory, symlink, other };

struct HostEntry {
    std::string name;
    HostEntryKind kind = HostEntryKind::other;
};

// What fstat(2) and lstat(2) tell of an entry.
struct HostStatus {
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    timespec modified{};  // when its content last changed
};

// A process of the host, as the host names it.
struct HostProcess {
    long id = 0;
    std::string name;  // what it runs ("dosbox"); empty where not told
};

// The kinds of host call, for counting and for choosing which calls fail.
enum class HostCall {
    open_folder,
    entry_status,
    reopen,
    open_at,
    open_unnamed,
    list,
    make_directory,
    unlink,
    rename,
    link,
    read,
    write,
    seek,
    sync,
    file_status,
    change_mode,
    set_modified_time,
    try_lock,
    close,
};

class HostFileSystem {
public:
    virtual ~HostFileSystem() = default;

    // Opens a drive's own folder (the mount point given by the launcher) as
    // a directory descriptor. With FinalLink::refuse a folder that is a
    // symbolic link is not opened (-ELOOP).
    enum class FinalLink { follow, refuse };
    virtual int open_folder(const std::string& host_folder, FinalLink final_link) = 0;
    // fstatat(2) of an entry, without following a link. With AT_FDCWD and
    // a drive's own folder as the name: whether the folder there is still
    // the one that was opened.
    virtual int entry_status(int directory_fd, const std::string& name, HostStatus& status) = 0;
    // A descriptor of its own of an open directory (openat(fd, ".")): each
    // request walks from one, and the drive's own never moves.
    virtual int reopen(int directory_fd) = 0;
    // openat(2); O_CLOEXEC is added by the implementation. It never blocks:
    // a FIFO or a device is opened with O_NONBLOCK, which is cleared again
    // once it is open, so the caller can look at what it opened (file_status)
    // before it reads or writes.
    virtual int open_at(int directory_fd, const std::string& name, int flags, mode_t mode) = 0;
    // A new file without a name in the folder (O_TMPFILE), open for
    // writing; link() gives it one. -EOPNOTSUPP (or -EISDIR, -EINVAL) where
    // the host file system has no such files.
    virtual int open_unnamed(int directory_fd, mode_t mode) = 0;
    // The entries of an open directory, without "." and "..". The
    // descriptor stays open and usable.
    virtual int list(int directory_fd, std::vector<HostEntry>& entries) = 0;
    virtual int make_directory(int directory_fd, const std::string& name) = 0;
    virtual int unlink(int directory_fd, const std::string& name, int flags) = 0;
    // With Replace::no an existing entry of the new name is never replaced:
    // the call fails with -EEXIST instead.
    enum class Replace { no, yes };
    virtual int rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
                       const std::string& to_name, Replace replace) = 0;
    // Gives the open file `fd` (an unnamed one included) the name `to_name`;
    // -EEXIST when the name is taken.
    virtual int link(int fd, int to_directory_fd, const std::string& to_name) = 0;
    virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t write(int fd, const void* buffer, std::size_t size) = 0;
    virtual off_t seek(int fd, off_t offset, int whence) = 0;
    virtual int sync(int fd) = 0;
    // fstat(2) of an open file or directory.
    virtual int file_status(int fd, HostStatus& status) = 0;
    // fchmod(2).
    virtual int change_mode(int fd, mode_t mode) = 0;
    // futimens(2) of the modification time alone: the access time is left.
    virtual int set_modified_time(int fd, const timespec& time) = 0;
    // An exclusive lock on an open file, if no one else holds one
    // (flock(2) without waiting): -EWOULDBLOCK when someone does. Released
    // when the file is closed.
    virtual int try_lock(int fd) = 0;
    // The process that holds the lock try_lock met on `fd`'s file: its id,
    // or a negated errno when that cannot be told (-ENOENT: no holder seen,
    // the lock was let go meanwhile or is held from another namespace). It
    // only reads what the host tells of its locks, so it is no fault point.
    virtual long lock_holder(int fd);
    // A process other than this one that holds `fd`'s file open: one with
    // a descriptor of the same file (device and inode). Processes running
    // this very program do not count: another run changes a file only
    // under its lock, and neither does a qemu-nbd that this process started
    // (the server of a container image's disk). A process whose descriptors the host does not show
    // (another user's) is not seen. Like lock_holder it only reads what the
    // host tells, so it is no fault point; the default sees no one.
    virtual std::optional<HostProcess> other_opener(int fd);
    virtual int close(int fd) = 0;
};

// Writes all of `size` bytes at the file's position, as many calls as it
// takes: 0, or the negated errno of the call that failed (-ENOSPC for a
// write that took nothing).
int write_all(HostFileSystem& host, int fd, const void* data, std::size_t size);

// The real host: plain system calls.
class PosixFileSystem final : public HostFileSystem {
public:
    int open_folder(const std::string& host_folder, FinalLink final_link) override;
    int entry_status(int directory_fd, const std::string& name, HostStatus& status) override;
    int reopen(int directory_fd) override;
    int open_at(int directory_fd, const std::string& name, int flags, mode_t mode) override;
    int open_unnamed(int directory_fd, mode_t mode) override;
    int list(int directory_fd, std::vector<HostEntry>& entries) override;
    int make_directory(int directory_fd, const std::string& name) override;
    int unlink(int directory_fd, const std::string& name, int flags) override;
    int rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
               const std::string& to_name, Replace replace) override;
    int link(int fd, int to_directory_fd, const std::string& to_name) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    off_t seek(int fd, off_t offset, int whence) override;
    int sync(int fd) override;
    int file_status(int fd, HostStatus& status) override;
    int change_mode(int fd, mode_t mode) override;
    int set_modified_time(int fd, const timespec& time) override;
    int try_lock(int fd) override;
    long lock_holder(int fd) override;
    std::optional<HostProcess> other_opener(int fd) override;
    int close(int fd) override;
};

}  // namespace zuz::platform
