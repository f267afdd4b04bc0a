/*
 * Carries out file operations with Linux system calls and returns a failure as a negated errno.
 * Apart from open_folder, names are resolved relative to an open directory descriptor, so a caller
 * opens a folder once and works from there. Descriptors from open_folder and open_at belong to the
 * caller, who ends them with close; list opens and closes one of its own.
 */
#include "platform/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zuz::platform {

namespace {

// Takes the system call's value directly, as another call in between could overwrite errno: -1
// with ENOENT becomes -ENOENT, while a descriptor such as 5 passes through.
int result_of(int value) { return value < 0 ? -errno : value; }

HostEntryKind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return HostEntryKind::file;
    if (S_ISDIR(mode))
        return HostEntryKind::directory;
    if (S_ISLNK(mode))
        return HostEntryKind::symlink;
    return HostEntryKind::other;
}

HostEntryKind kind_of_entry(int directory_fd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG: return HostEntryKind::file;
    case DT_DIR: return HostEntryKind::directory;
    case DT_LNK: return HostEntryKind::symlink;
    // Some file systems do not fill in d_type, so the entry is looked up below.
    case DT_UNKNOWN: break;
    default: return HostEntryKind::other;
    }
    struct stat status {};
    // Without AT_SYMLINK_NOFOLLOW a link would be reported as whatever it points to.
    if (::fstatat(directory_fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return HostEntryKind::other;
    return kind_of_mode(status.st_mode);
}

}  // namespace

int PosixFileSystem::open_folder(const std::string& host_folder)
{
    return result_of(::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int PosixFileSystem::open_at(int directory_fd, const std::string& name, int flags, mode_t mode)
{
    return result_of(::openat(directory_fd, name.c_str(), flags | O_CLOEXEC, mode));
}

int PosixFileSystem::list(int directory_fd, std::vector<HostEntry>& entries)
{
    entries.clear();
    // A fresh open file description, so the caller's descriptor keeps its
    // own position and can be listed again.
    const int fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        // Saved first because close may change errno. A failed fdopendir has not taken over the
        // descriptor, so it is closed here.
        const int error = errno;
        ::close(fd);
        return -error;
    }
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each round because kind_of_entry may have left a value there.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            result = -errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        entries.push_back(HostEntry{name, kind_of_entry(::dirfd(directory), *entry)});
    }
    ::closedir(directory);
    return result;
}

int PosixFileSystem::make_directory(int directory_fd, const std::string& name)
{
    // The umask takes bits away from 0777: with 022 the folder gets 0755.
    return result_of(::mkdirat(directory_fd, name.c_str(), 0777));
}

int PosixFileSystem::unlink(int directory_fd, const std::string& name, int flags)
{
    return result_of(::unlinkat(directory_fd, name.c_str(), flags));
}

int PosixFileSystem::rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
                            const std::string& to_name, Replace replace)
{
    if (replace == Replace::yes)
        return result_of(::renameat(from_directory_fd, from_name.c_str(), to_directory_fd, to_name.c_str()));
    const int result =
        ::renameat2(from_directory_fd, from_name.c_str(), to_directory_fd, to_name.c_str(), RENAME_NOREPLACE);
    // Only EINVAL and ENOSYS, which can mean that the flag or the call is not supported, lead to
    // the fallback; EEXIST for a taken name is returned at once.
    if (result == 0 || (errno != EINVAL && errno != ENOSYS))
        return result_of(result);
    // A file system without RENAME_NOREPLACE: a hard link cannot replace an
    // entry either, and fails with EEXIST when the new name is taken.
    if (::linkat(from_directory_fd, from_name.c_str(), to_directory_fd, to_name.c_str(), 0) != 0)
        return -errno;
    return result_of(::unlinkat(from_directory_fd, from_name.c_str(), 0));
}

ssize_t PosixFileSystem::read(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        // A signal before any byte was read gives EINTR, and the read starts again. A short count,
        // or 0 at the end of the file, goes to the caller as it is.
        if (count >= 0 || errno != EINTR)
            return count < 0 ? -errno : count;
    }
}

ssize_t PosixFileSystem::write(int fd, const void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::write(fd, buffer, size);
        if (count >= 0 || errno != EINTR)
            return count < 0 ? -errno : count;
    }
}

off_t PosixFileSystem::seek(int fd, off_t offset, int whence)
{
    const off_t position = ::lseek(fd, offset, whence);
    return position < 0 ? -errno : position;
}

int PosixFileSystem::sync(int fd) { return result_of(::fsync(fd)); }

int PosixFileSystem::file_mode(int fd, mode_t& mode)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return -errno;
    mode = status.st_mode;
    return 0;
}

int PosixFileSystem::file_identity(int fd, HostFileIdentity& identity)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return -errno;
    // Inode numbers are unique only within one file system, so the device is part of the identity.
    identity = HostFileIdentity{status.st_dev, status.st_ino};
    return 0;
}

int PosixFileSystem::change_mode(int fd, mode_t mode) { return result_of(::fchmod(fd, mode)); }

// Not retried on EINTR: Linux has freed the descriptor by then, and a second close could hit one
// opened since by another thread.
int PosixFileSystem::close(int fd) { return result_of(::close(fd)); }

}  // namespace zuz::platform
