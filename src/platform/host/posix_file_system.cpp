#include "platform/host/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace zuz::platform {

namespace {

// Must take the call's result directly, before anything else can change errno. A -1 with errno
// ENOENT (2 on Linux) becomes -2.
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

// The type given by readdir saves a stat for each entry. Some file systems leave it as DT_UNKNOWN,
// and only then is the entry itself asked.
HostEntryKind kind_of_entry(int directory_fd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG: return HostEntryKind::file;
    case DT_DIR: return HostEntryKind::directory;
    case DT_LNK: return HostEntryKind::symlink;
    case DT_UNKNOWN: break;
    default: return HostEntryKind::other;
    }
    struct stat status {};
    // An entry that has vanished since it was read is listed as `other` and does not fail the
    // whole listing.
    if (::fstatat(directory_fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return HostEntryKind::other;
    return kind_of_mode(status.st_mode);
}

HostStatus status_of(const struct stat& status)
{
    return HostStatus{status.st_mode, status.st_dev, status.st_ino, status.st_nlink, status.st_uid, status.st_mtim};
}

}  // namespace

int PosixFileSystem::open_folder(const std::string& host_folder, FinalLink final_link)
{
    // O_NOFOLLOW concerns only the last part of the path; links in the folders before it are still
    // followed.
    const int no_follow = final_link == FinalLink::refuse ? O_NOFOLLOW : 0;
    return result_of(::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow));
}

int PosixFileSystem::entry_status(int directory_fd, const std::string& name, HostStatus& status)
{
    struct stat result {};
    if (::fstatat(directory_fd, name.c_str(), &result, AT_SYMLINK_NOFOLLOW) != 0)
        return -errno;
    status = status_of(result);
    return 0;
}

int PosixFileSystem::reopen(int directory_fd)
{
    // Opening "." gives a new open file description with its own position; a dup would share the
    // position of the original.
    return result_of(::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int PosixFileSystem::open_at(int directory_fd, const std::string& name, int flags, mode_t mode)
{
    // Without O_NONBLOCK an entry swapped for a FIFO would block the open
    // until someone opened its other end, for ever, and signals only
    // restart the call.
    const int fd = ::openat(directory_fd, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    // A caller that asked for O_NONBLOCK itself keeps it, so only the others go on to have it
    // cleared.
    if (fd < 0 || (flags & O_NONBLOCK) != 0)
        return result_of(fd);
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) < 0) {
        // Saved first, because the close may change errno.
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

int PosixFileSystem::open_unnamed(int directory_fd, mode_t mode)
{
    // O_TMPFILE takes the folder, here ".", and not a file name. O_EXCL is left out because it
    // would forbid link to name the file later.
    return result_of(::openat(directory_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}

int PosixFileSystem::list(int directory_fd, std::vector<HostEntry>& entries)
{
    entries.clear();
    // A fresh open file description, so the caller's descriptor keeps its
    // own position and can be listed again.
    const int fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    // On success the stream owns fd and closedir closes it; on failure it must be closed here.
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on every pass because the calls in between may set it. At the end, -errno
        // is then 0.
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
    // The process's umask takes its bits away from 0777.
    return result_of(::mkdirat(directory_fd, name.c_str(), 0777));
}

int PosixFileSystem::unlink(int directory_fd, const std::string& name, int flags)
{
    // With AT_REMOVEDIR in the flags this removes an empty directory, without it a file.
    return result_of(::unlinkat(directory_fd, name.c_str(), flags));
}

int PosixFileSystem::rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
                            const std::string& to_name, Replace replace)
{
    if (replace == Replace::yes)
        return result_of(::renameat(from_directory_fd, from_name.c_str(), to_directory_fd, to_name.c_str()));
    const int result =
        ::renameat2(from_directory_fd, from_name.c_str(), to_directory_fd, to_name.c_str(), RENAME_NOREPLACE);
    // Only EINVAL and ENOSYS, the signs of a missing feature, lead to the second way; any other
    // error, such as EEXIST for a taken name, is the answer.
    if (result == 0 || (errno != EINVAL && errno != ENOSYS))
        return result_of(result);
    // A file system without RENAME_NOREPLACE: a hard link cannot replace an
    // entry either, and fails with EEXIST when the new name is taken.
    if (::linkat(from_directory_fd, from_name.c_str(), to_directory_fd, to_name.c_str(), 0) != 0)
        return -errno;
    // Until this call the file has both names. If it fails, the error is returned and both names
    // remain.
    return result_of(::unlinkat(from_directory_fd, from_name.c_str(), 0));
}

int PosixFileSystem::link(int fd, int to_directory_fd, const std::string& to_name)
{
    if (::linkat(fd, "", to_directory_fd, to_name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    // Linking a descriptor itself needs a privilege that a user seldom
    // has; its entry in /proc names the same file for anyone.
    if (errno != ENOENT && errno != EPERM)
        return -errno;
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link, and without AT_SYMLINK_FOLLOW linkat would try to link
    // that and not the open file.
    return result_of(::linkat(AT_FDCWD, descriptor.c_str(), to_directory_fd, to_name.c_str(), AT_SYMLINK_FOLLOW));
}

ssize_t PosixFileSystem::read(int fd, void* buffer, std::size_t size)
{
    // A call broken off by a signal before it moved any data is repeated. A short count is
    // returned as it is, so callers must expect one.
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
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

int PosixFileSystem::file_status(int fd, HostStatus& status)
{
    struct stat result {};
    if (::fstat(fd, &result) != 0)
        return -errno;
    status = status_of(result);
    return 0;
}

int PosixFileSystem::change_mode(int fd, mode_t mode) { return result_of(::fchmod(fd, mode)); }

int PosixFileSystem::set_modified_time(int fd, const timespec& time)
{
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    return result_of(::futimens(fd, times));
}

// A flock lock belongs to the open file description, so a second open of the same file meets it
// even within one process.
int PosixFileSystem::try_lock(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return -errno;
    }
}

// The default for a file system that cannot tell who holds its locks.
long HostFileSystem::lock_holder(int) { return -ENOSYS; }

long PosixFileSystem::lock_holder(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return -errno;
    // One lock a line: "3: FLOCK  ADVISORY  WRITE 4711 00:2b:1234 0 EOF",
    // the device as hexadecimal major and minor numbers; a process waiting
    // for a lock has "->" before the kind.
    char wanted[64];
    // Must match the kernel's spelling exactly, as it is compared as text: major 0, minor 43 and
    // inode 1234 give "00:2b:1234".
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", ::major(status.st_dev), ::minor(status.st_dev),
                  static_cast<unsigned long>(status.st_ino));
    // Read with plain calls: the standard streams would bring their locale
    // machinery into every run for this one rare question.
    const int locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (locks < 0)
        return -ENOENT;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(locks, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as the end of the file does, and the lines read so far
        // are still searched.
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(locks);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        // The fields: number, kind, mode, access, process, file.
        std::string_view fields[6];
        std::size_t count = 0;
        for (std::size_t at = 0; count < 6;) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string_view::npos)
                break;
            // Nothing follows the last field, so the search gives npos, and min cuts that to the
            // line's length.
            const std::size_t field_end = std::min(line.find_first_of(" \t", at), line.size());
            fields[count++] = line.substr(at, field_end - at);
            at = field_end;
        }
        // On a waiting process's line "->" takes the place of the kind in fields[1], so a waiter
        // is never taken for the holder.
        if (count < 6 || fields[1] != "FLOCK" || fields[5] != wanted)
            continue;
        long pid = fields[4].empty() ? -1 : 0;
        for (const char digit : fields[4]) {
            // The limit is tested before the multiplication: pid is then at most 100000000, and
            // ten times that plus 9 still fits a 32-bit long.
            if (digit < '0' || digit > '9' || pid > 100000000L) {
                pid = -1;
                break;
            }
            pid = pid * 10 + (digit - '0');
        }
        // 0 and -1 name no process, so the search goes on with the next line.
        if (pid > 0)
            return pid;
    }
    return -ENOENT;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A process's id from its folder's name in /proc; nothing for the other
// entries there ("self", "meminfo").
std::optional<long> process_id(const char* name)
{
    long id = 0;
    for (const char* digit = name; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || id > 100000000L)
            return std::nullopt;
        id = id * 10 + (*digit - '0');
    }
    return id > 0 ? std::optional<long>(id) : std::nullopt;
}

// Whether one of the descriptors of the process (its /proc folder open as
// `process`) is of `file`: each is a link to what it has open, and stat
// follows it to that file.
bool holds_open(int process, const struct stat& file)
{
    const int fd_folder = ::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_folder < 0)
        return false;
    DIR* descriptors = ::fdopendir(fd_folder);
    if (descriptors == nullptr) {
        ::close(fd_folder);
        return false;
    }
    bool holds = false;
    while (!holds) {
        const dirent* entry = ::readdir(descriptors);
        if (entry == nullptr)
            break;
        struct stat opened {};
        holds = entry->d_name[0] != '.' && ::fstatat(fd_folder, entry->d_name, &opened, 0) == 0 &&
                same_file(opened, file);
    }
    ::closedir(descriptors);
    return holds;
}

// What the process runs, as it names itself: its "comm", one line.
std::string process_name(int process)
{
    const int fd = ::openat(process, "comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[64];
    ssize_t count;
    do
        count = ::read(fd, buffer, sizeof buffer);
    while (count < 0 && errno == EINTR);
    ::close(fd);
    std::string name(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    if (const std::size_t end = name.find('\n'); end != std::string::npos)
        name.resize(end);
    return name;
}

// Whether the process is a child of this one.
bool own_child(int process, long own_id)
{
    const int fd = ::openat(process, "stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    ssize_t count;
    do
        count = ::read(fd, buffer, sizeof buffer - 1);
    while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count <= 0)
        return false;
    buffer[count] = '\0';
    // "ID (NAME) STATE PARENT ...", the name being anything up to the last ')'.
    const char* end = std::strrchr(buffer, ')');
    long parent = 0;
    return end && std::sscanf(end + 1, " %*c %ld", &parent) == 1 && parent == own_id;
}

}  // namespace

std::optional<HostProcess> HostFileSystem::other_opener(int) { return std::nullopt; }

std::optional<HostProcess> PosixFileSystem::other_opener(int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return std::nullopt;
    struct stat own_program {};
    const bool own_program_known = ::stat("/proc/self/exe", &own_program) == 0;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return std::nullopt;
    const long own_id = ::getpid();
    std::optional<HostProcess> found;
    while (!found) {
        const dirent* entry = ::readdir(processes);
        if (entry == nullptr)
            break;
        const std::optional<long> id = process_id(entry->d_name);
        if (!id || *id == own_id)
            continue;
        // A process that has ended since the listing, or whose folder is
        // not ours to read, is not seen.
        const int process = ::openat(::dirfd(processes), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (process < 0)
            continue;
        struct stat program {};
        const bool this_program =
            own_program_known && ::fstatat(process, "exe", &program, 0) == 0 && same_file(program, own_program);
        if (!this_program && holds_open(process, file)) {
            // The server this run started for a container image serves
            // the run alone.
            std::string name = process_name(process);
            if (name != "qemu-nbd" || !own_child(process, own_id))
                found = HostProcess{*id, std::move(name)};
        }
        ::close(process);
    }
    ::closedir(processes);
    return found;
}

// Not repeated after EINTR: Linux has freed the number by then, and a second close could hit a
// descriptor opened since.
int PosixFileSystem::close(int fd) { return result_of(::close(fd)); }

// Goes through the interface's write, so it works for any host. On failure, part of the data may
// already be in the file.
int write_all(HostFileSystem& host, int fd, const void* data, std::size_t size)
{
    auto bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t count = host.write(fd, bytes, size);
        if (count < 0)
            return static_cast<int>(count);
        // A write that takes nothing would otherwise repeat for ever.
        if (count == 0)
            return -ENOSPC;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return 0;
}

}  // namespace zuz::platform
