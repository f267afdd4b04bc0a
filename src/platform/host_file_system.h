// Every host call of the emulated DOS goes through this interface, so that
// tests can make chosen calls fail.
//
// The calls are the POSIX *at() family on descriptors: the DOS layer opens a
// drive's folder once per request and walks down from that descriptor, so no
// host path string below a drive folder is ever built. A call returns a
// non-negative value on success and the negated errno on failure, as the
// kernel does.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zuz::platform {

enum class HostEntryKind { file, directory, symlink, other };

struct HostEntry {
    std::string name;
    HostEntryKind kind = HostEntryKind::other;
};

// Which host file an open descriptor is on: two names (another case, another
// drive mapped to the same folder, a hard link) reach the same file when
// these are equal.
struct HostFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const HostFileIdentity&, const HostFileIdentity&) = default;
};

// The kinds of host call, for counting and for choosing which calls fail.
enum class HostCall {
    open_folder,
    open_at,
    list,
    make_directory,
    unlink,
    rename,
    read,
    write,
    seek,
    sync,
    file_mode,
    file_identity,
    change_mode,
    close,
};

class HostFileSystem {
public:
    virtual ~HostFileSystem() = default;

    // Opens a drive's own folder (the mount point given by the launcher) as
    // a directory descriptor.
    virtual int open_folder(const std::string& host_folder) = 0;
    // openat(2); O_CLOEXEC is added by the implementation.
    virtual int open_at(int directory_fd, const std::string& name, int flags, mode_t mode) = 0;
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
    virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t write(int fd, const void* buffer, std::size_t size) = 0;
    virtual off_t seek(int fd, off_t offset, int whence) = 0;
    virtual int sync(int fd) = 0;
    // fstat(2)'s st_mode of an open file.
    virtual int file_mode(int fd, mode_t& mode) = 0;
    // fstat(2)'s st_dev and st_ino of an open file.
    virtual int file_identity(int fd, HostFileIdentity& identity) = 0;
    // fchmod(2).
    virtual int change_mode(int fd, mode_t mode) = 0;
    virtual int close(int fd) = 0;
};

// The real host: plain system calls.
class PosixFileSystem final : public HostFileSystem {
public:
    int open_folder(const std::string& host_folder) override;
    int open_at(int directory_fd, const std::string& name, int flags, mode_t mode) override;
    int list(int directory_fd, std::vector<HostEntry>& entries) override;
    int make_directory(int directory_fd, const std::string& name) override;
    int unlink(int directory_fd, const std::string& name, int flags) override;
    int rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
               const std::string& to_name, Replace replace) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    off_t seek(int fd, off_t offset, int whence) override;
    int sync(int fd) override;
    int file_mode(int fd, mode_t& mode) override;
    int file_identity(int fd, HostFileIdentity& identity) override;
    int change_mode(int fd, mode_t mode) override;
    int close(int fd) override;
};

}  // namespace zuz::platform
