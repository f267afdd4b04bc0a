/*
 * Decides for each host call whether it fails or goes on to the wrapped file system and, once a
 * power cut is armed, remembers enough to put the host back to what the disk would still hold.
 * Apart from close, a wrapper asks check() before the inner call; check() counts the call, steps
 * the armed rules and strikes a crash or a cut. An ordinary write or entry change is bracketed by
 * the power model: the old state is saved before the inner call and the change is logged after it
 * succeeds. A successful sync drops the saved state and log entries it covers. At the cut the
 * saved state is restored and the chosen log entries are replayed over it.
 */
#include "support/faulty_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>

namespace zuz::testing {

namespace {

// Turns a fault into the negated errno the wrappers return.
int error_of(HostFault fault)
{
    switch (fault) {
    case HostFault::disk_full: return -ENOSPC;
    case HostFault::write_protected: return -EROFS;
    case HostFault::access_denied: return -EACCES;
    // These have no error of their own here: write() handles a short write itself, so only other
    // kinds of call meet it as EIO, and check() has already turned a crash or a cut into io_error.
    case HostFault::short_write:
    case HostFault::io_error:
    case HostFault::crash:
    case HostFault::power_cut: break;
    }
    return -EIO;
}

}  // namespace

namespace {

constexpr off_t sector_size = 512;

// Identifies a file or folder apart from its names, so two descriptors or two hard links of one
// file meet in the same map entry. The defaulted comparison gives both the order std::map needs
// and equality.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileKey&) const = default;
};

FileKey key_of(const struct stat& status) { return FileKey{status.st_dev, status.st_ino}; }

// Opening this path opens the same inode afresh, with its own offset and access mode, even when
// the file has no name left.
std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What a folder's entry of one name is.
struct Entry {
    enum class Kind { absent, file, directory, other } kind = Kind::absent;
    FileKey key = {};
};

}  // namespace

// The host always carries the newest state; the model keeps the older, synced state beside it and
// a log of the changes since. It works with system calls of its own, not through the wrapper, so
// its work is neither counted nor met by faults.
struct FaultyFileSystem::PowerModel {
    // A file that was written or named since its folder's last sync.
    struct File {
        int fd = -1;  // a descriptor of this model's own, so the file outlives its names
        bool written = false;  // written since its last sync
        off_t synced_size = 0;
        std::map<off_t, std::string> synced_sectors;  // by sector number, as the last sync left them
    };
    // A folder whose entries changed since its last sync.
    struct Folder {
        int fd = -1;
        std::map<std::string, Entry> synced;  // each name changed, as the last sync left it
    };
    struct Piece {
        off_t offset;
        std::string bytes;
    };
    // One entry of a folder set by a change.
    struct Half {
        FileKey folder;
        std::string name;
        Entry entry;
        // Cleared when this half's folder is synced, after which a cut no longer has a say in it.
        bool held = true;
    };
    // A write (its sectors) or a change of one or two folders' entries.
    struct Change {
        FileKey file = {};
        std::vector<Piece> pieces;
        std::vector<Half> halves;
        // A change stays in the log while any part of it could still be lost. A rename between two
        // folders, for example, lives on after one folder's sync because the other half is still
        // held.
        bool live() const { return !pieces.empty() || std::any_of(halves.begin(), halves.end(), [](const Half& h) { return h.held; }); }
    };

    std::map<FileKey, File> files;
    std::map<FileKey, Folder> folders;
    std::vector<Change> changes;

    ~PowerModel()
    {
        for (auto& [key, file] : files)
            if (file.fd >= 0)
                ::close(file.fd);
        for (auto& [key, folder] : folders)
            ::close(folder.fd);
    }

    // The file open as `fd`, known from now on.
    File* file_of(int fd)
    {
        // Only regular files have sectors to hold back; for anything else the callers get a null
        // pointer and record nothing.
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
            return nullptr;
        const FileKey key = key_of(status);
        auto [it, added] = files.try_emplace(key);
        if (added) {
            // A separate open, not a duplicate, leaves the caller's file position alone and can
            // read even where the caller may only write. Writing is wanted for the restore at the
            // cut. Keeping it open also stops the inode number from being reused, so the key stays
            // unique while the model lives.
            it->second.fd = ::open(proc_path(fd).c_str(), O_RDWR | O_CLOEXEC);
            // A file that cannot be opened for writing can still be read, which is enough to link
            // it or copy it back under a name.
            if (it->second.fd < 0)
                it->second.fd = ::open(proc_path(fd).c_str(), O_RDONLY | O_CLOEXEC);
        }
        return &it->second;
    }

    // What `name` stands for at this moment. A regular file is also registered in `files`, since
    // put_entry() may have to bring it back after its last name is gone, and by then it could no
    // longer be opened by name.
    Entry entry_of(int directory_fd, const std::string& name)
    {
        struct stat status {};
        if (::fstatat(directory_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        if (S_ISDIR(status.st_mode))
            return {Entry::Kind::directory, key_of(status)};
        if (!S_ISREG(status.st_mode))
            return {Entry::Kind::other, key_of(status)};
        if (!files.contains(key_of(status))) {
            const int fd = ::openat(directory_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                file_of(fd);
                ::close(fd);
            }
        }
        return {Entry::Kind::file, key_of(status)};
    }

    // The key of the folder open as `directory_fd`, with a duplicate descriptor kept from the
    // first sight of it, so the cut can reach the folder after the caller has closed its own.
    FileKey folder_of(int directory_fd)
    {
        struct stat status {};
        ::fstat(directory_fd, &status);
        const FileKey key = key_of(status);
        auto [it, added] = folders.try_emplace(key);
        if (added)
            it->second.fd = ::fcntl(directory_fd, F_DUPFD_CLOEXEC, 0);
        return key;
    }

    // Before a call that may change the entry `name`: its synced state.
    void before_change(int directory_fd, const std::string& name)
    {
        // Only the first change of a name since the last sync saves its state; a later one would
        // record an unsynced state as synced. When `a` is created and then renamed to `b`, both
        // are saved as absent.
        Folder& folder = folders[folder_of(directory_fd)];
        if (!folder.synced.contains(name))
            folder.synced[name] = entry_of(directory_fd, name);
    }

    // Must run after the inner call: the entry it stores is a snapshot of the result, which the
    // cut can put back without knowing which call made it.
    Half after_change(int directory_fd, const std::string& name)
    {
        return Half{folder_of(directory_fd), name, entry_of(directory_fd, name)};
    }

    // Logs the halves as a single change, so that an outcome keeps or loses them together.
    void changed(std::vector<Half> halves) { changes.push_back(Change{{}, {}, std::move(halves)}); }

    // Before a write of `size` bytes to `fd`: the sectors it will touch as
    // the last sync left them.
    void before_write(int fd, std::size_t size)
    {
        File* file = file_of(fd);
        if (!file || size == 0)
            return;
        struct stat status {};
        ::fstat(fd, &status);
        // The size is taken at the first write after a sync only; by the next write the file may
        // already have grown with bytes that are not on the disk.
        if (!file->written) {
            file->written = true;
            file->synced_size = status.st_size;
            file->synced_sectors.clear();
        }
        // An appending descriptor writes at the end of the file wherever its position stands.
        const off_t offset = (::fcntl(fd, F_GETFL) & O_APPEND) != 0 ? status.st_size : ::lseek(fd, 0, SEEK_CUR);
        // Both ends count: 600 bytes at offset 500 end at byte 1099, so sectors 0 (500 / 512) to 2
        // (1099 / 512) are saved. A size of zero would break the last-byte sum and has returned
        // above.
        for (off_t sector = offset / sector_size; sector <= (offset + static_cast<off_t>(size) - 1) / sector_size;
             ++sector) {
            // Already saved since the last sync; what the host holds there now may be an unsynced
            // write.
            if (file->synced_sectors.contains(sector))
                continue;
            std::string bytes(sector_size, '\0');
            // Through the model's own descriptor: the caller's may be open
            // for writing only.
            const ssize_t got = ::pread(file->fd, bytes.data(), bytes.size(), sector * sector_size);
            // Cut to what was really there, so a sector across the old end of the file keeps only
            // its own bytes and one beyond the end is stored empty.
            bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            file->synced_sectors[sector] = std::move(bytes);
        }
    }

    // Logs what the write put out, going by its result and not by the size asked for, since a
    // write may be partial.
    void after_write(int fd, const void* buffer, ssize_t written)
    {
        struct stat status {};
        if (written <= 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
            return;
        // The write has moved the position to its end, for appending descriptors too, so its start
        // is found by counting back.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        const char* bytes = static_cast<const char*>(buffer);
        Change change{key_of(status), {}, {}};
        for (off_t at = end - written; at < end;) {
            // Each piece stops at the next sector boundary. 600 bytes from 500 to 1100 become 12
            // bytes at 500, 512 at 512 and 76 at 1024.
            const off_t piece_end = std::min(end, (at / sector_size + 1) * sector_size);
            change.pieces.push_back({at, std::string(bytes + (at - (end - written)), bytes + (piece_end - (end - written)))});
            at = piece_end;
        }
        changes.push_back(std::move(change));
    }

    // Releases what a successful sync of `fd` made lasting. A folder's sync covers its entries but
    // not the bytes of the files in it, and a file's sync covers its bytes but not its names.
    void synced(int fd)
    {
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            return;
        const FileKey key = key_of(status);
        if (S_ISDIR(status.st_mode)) {
            // The folder stays known with its descriptor; only the saved entries go, so the next
            // change of a name saves its state anew.
            if (const auto it = folders.find(key); it != folders.end())
                it->second.synced.clear();
            for (Change& change : changes)
                for (Half& half : change.halves)
                    if (half.folder == key)
                        half.held = false;
        } else if (const auto it = files.find(key); it != files.end()) {
            it->second.written = false;
            it->second.synced_sectors.clear();
            for (Change& change : changes)
                if (change.file == key)
                    change.pieces.clear();
        }
        // Keeps the log to changes still held, since its length decides what an outcome's number
        // means.
        std::erase_if(changes, [](const Change& change) { return !change.live(); });
    }

    // Puts the disk's view on the host, with the changes that `outcome`
    // keeps; returns how many were held back.
    int cut(int outcome)
    {
        std::erase_if(changes, [](const Change& change) { return !change.live(); });
        const int held = static_cast<int>(changes.size());
        std::mt19937 draw(static_cast<std::mt19937::result_type>(outcome));
        // With 3 changes held, outcome 0 keeps none, 2 the first two and 3 all of them; from 4 on
        // the number seeds the draw.
        const bool prefix = outcome <= held;
        std::vector<bool> kept_changes;
        std::vector<std::vector<bool>> kept_pieces;
        for (int i = 0; i < held; ++i) {
            const Change& change = changes[static_cast<std::size_t>(i)];
            std::vector<bool> pieces(change.pieces.size(), prefix && i < outcome);
            if (!prefix)
                for (std::size_t p = 0; p < pieces.size(); ++p)
                    pieces[p] = (draw() & 1U) != 0;
            // In a drawn subset every change uses one draw for each piece and one for its entries,
            // whether it has entries or not. The same outcome over the same log thus leaves the
            // same disk.
            kept_pieces.push_back(pieces);
            kept_changes.push_back(prefix ? i < outcome : (draw() & 1U) != 0);
        }

        // Every file's bytes as its last sync left them, then the sectors
        // that reached the disk.
        for (auto& [key, file] : files) {
            // A file that was only named, or was synced after its last write, already holds its
            // lasting bytes.
            if (!file.written || file.fd < 0)
                continue;
            // The saved sectors undo overwriting; the truncation after them cuts off what unsynced
            // writes added past the old end. Both must come before the replay, whose pieces may
            // grow the file again.
            for (const auto& [sector, bytes] : file.synced_sectors)
                (void)!::pwrite(file.fd, bytes.data(), bytes.size(), sector * sector_size);
            (void)!::ftruncate(file.fd, file.synced_size);
            // Replayed in log order, so where two kept writes touch the same bytes the later one
            // wins.
            for (std::size_t i = 0; i < changes.size(); ++i) {
                if (changes[i].file != key)
                    continue;
                for (std::size_t p = 0; p < changes[i].pieces.size(); ++p) {
                    const Piece& piece = changes[i].pieces[p];
                    if (kept_pieces[i][p])
                        (void)!::pwrite(file.fd, piece.bytes.data(), piece.bytes.size(), piece.offset);
                }
            }
        }

        // Every folder's entries as its last sync left them, then the
        // changes that reached the disk.
        for (auto& [key, folder] : folders) {
            // Later snapshots of a name replace earlier ones, so each name is put on the host
            // once, in its final state. The files' bytes were restored first, which matters where
            // put_entry() has to copy a file.
            std::map<std::string, Entry> final_entries = folder.synced;
            for (std::size_t i = 0; i < changes.size(); ++i)
                for (const Half& half : changes[i].halves)
                    if (half.held && half.folder == key && kept_changes[i])
                        final_entries[half.name] = half.entry;
            for (const auto& [name, entry] : final_entries)
                put_entry(folder.fd, name, entry);
        }
        return held;
    }

    // Makes `name` in the folder be `entry`, touching nothing when it already is. What stands in
    // the way is removed first, as neither mkdirat nor linkat replaces an existing name.
    void put_entry(int directory_fd, const std::string& name, const Entry& entry)
    {
        struct stat status {};
        const bool present = ::fstatat(directory_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        const auto remove = [&] {
            if (!present)
                return;
            std::error_code ignored;
            if (S_ISDIR(status.st_mode))
                std::filesystem::remove_all(proc_path(directory_fd) + "/" + name, ignored);
            else
                ::unlinkat(directory_fd, name.c_str(), 0);
        };
        switch (entry.kind) {
        case Entry::Kind::absent: remove(); return;
        // Symbolic links, devices and the like are left as the host has them; the model keeps
        // nothing to rebuild them from.
        case Entry::Kind::other: return;
        case Entry::Kind::directory:
            // Any directory of that name will do, even one with another inode; a missing one is
            // made empty.
            if (present && S_ISDIR(status.st_mode))
                return;
            remove();
            ::mkdirat(directory_fd, name.c_str(), 0755);
            return;
        case Entry::Kind::file: break;
        }
        // The right file is already there. Comparing keys and not just the kind matters after a
        // rename over the name, when a different regular file stands in its place.
        if (present && S_ISREG(status.st_mode) && key_of(status) == entry.key)
            return;
        remove();
        const auto it = files.find(entry.key);
        if (it == files.end() || it->second.fd < 0)
            return;
        const int fd = it->second.fd;
        // Following the /proc link gives the open file itself another name, so it keeps its inode
        // and its other links.
        if (::linkat(AT_FDCWD, proc_path(fd).c_str(), directory_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        // No name of it is left to link: a copy of its bytes.
        const int copy = ::openat(directory_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (copy < 0)
            return;
        char buffer[4096];
        off_t at = 0;
        // pread with an offset of its own starts at the beginning wherever the descriptor's
        // position is; the loop ends at the end of the file or on an error.
        for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += got)
            (void)!::write(copy, buffer, static_cast<std::size_t>(got));
        ::close(copy);
    }
};

FaultyFileSystem::FaultyFileSystem(platform::HostFileSystem& inner) : m_inner(inner) {}

FaultyFileSystem::~FaultyFileSystem() = default;

// The model exists from arming until the cut, so its presence tells that a cut is still to come.
// As no call is being struck, close is recorded as the crash call.
void FaultyFileSystem::cut_power_now()
{
    if (m_power && !m_crashed)
        strike(HostCall::close, HostFault::power_cut);
}

void FaultyFileSystem::strike(HostCall call, HostFault fault)
{
    // The cut is played before the crash action runs, so that action already sees the disk as the
    // power cut left it. Dropping the model closes its descriptors.
    if (fault == HostFault::power_cut && m_power) {
        m_held_at_cut = m_power->cut(m_cut_outcome);
        m_power.reset();
    }
    m_crashed = true;
    m_crash_call = call;
    if (m_on_crash)
        m_on_crash();
}

void FaultyFileSystem::fail(std::optional<HostCall> call, int nth, HostFault fault, FaultRepeat repeat)
{
    // Counts below 1 are taken as 1, because check() strikes when the count comes down to exactly
    // zero.
    m_rules.push_back(Rule{call, nth < 1 ? 1 : nth, fault, repeat});
    // The model starts here, so whatever the host holds at this point counts as already on the
    // disk. A second power-cut rule keeps the running model and its log.
    if (fault == HostFault::power_cut && !m_power)
        m_power = std::make_unique<PowerModel>();
}

int FaultyFileSystem::total_calls() const { return std::accumulate(m_calls.begin(), m_calls.end(), 0); }

std::optional<HostFault> FaultyFileSystem::check(HostCall call)
{
    // Counted before the crash test, so calls made against the dead disk show in the totals too.
    ++m_calls[static_cast<std::size_t>(call)];
    if (m_crashed)
        return HostFault::io_error;
    std::optional<HostFault> result;
    // Every rule is stepped even after a fault is found, so each counts from its own arming. With
    // rules for the 1st and the 2nd write, the first write strikes one and takes the other from 2
    // to 1, ready for the next write. If several strike at once, the earliest armed wins and the
    // others are spent as well.
    for (Rule& rule : m_rules) {
        if (rule.call && *rule.call != call)
            continue;
        if (rule.hit) {
            if (rule.repeat == FaultRepeat::from_then_on && !result)
                result = rule.fault;
            continue;
        }
        if (--rule.remaining == 0) {
            rule.hit = true;
            if (!result)
                result = rule.fault;
        }
    }
    // The caller learns only of an I/O error; crashed() and crash_call() tell a test what struck.
    if (result == HostFault::crash || result == HostFault::power_cut) {
        strike(call, *result);
        return HostFault::io_error;
    }
    return result;
}

int FaultyFileSystem::open_folder(const std::string& host_folder, FinalLink final_link)
{
    if (const auto fault = check(HostCall::open_folder))
        return error_of(*fault);
    return m_inner.open_folder(host_folder, final_link);
}

int FaultyFileSystem::entry_status(int directory_fd, const std::string& name, HostStatus& status)
{
    if (const auto fault = check(HostCall::entry_status))
        return error_of(*fault);
    return m_inner.entry_status(directory_fd, name, status);
}

int FaultyFileSystem::reopen(int directory_fd)
{
    if (const auto fault = check(HostCall::reopen))
        return error_of(*fault);
    return m_inner.reopen(directory_fd);
}

int FaultyFileSystem::open_at(int directory_fd, const std::string& name, int flags, mode_t mode)
{
    // Counted ahead of the fault check, so an open that is made to fail still counts as an attempt
    // to write.
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0)
        ++m_opens_for_writing;
    if (const auto fault = check(HostCall::open_at))
        return error_of(*fault);
    if (m_before_open)
        m_before_open(directory_fd, name);
    // Without O_CREAT an open cannot add an entry, so there is no folder change to hold back.
    if (!m_power || (flags & O_CREAT) == 0)
        return m_inner.open_at(directory_fd, name, flags, mode);
    m_power->before_change(directory_fd, name);
    // Asked afresh, because the state saved by before_change() may be older: a name created since
    // the last sync is saved as absent yet exists now, and opening it again is no change.
    const bool existed = m_power->entry_of(directory_fd, name).kind != Entry::Kind::absent;
    const int fd = m_inner.open_at(directory_fd, name, flags, mode);
    if (fd >= 0 && !existed)
        m_power->changed({m_power->after_change(directory_fd, name)});
    return fd;
}

int FaultyFileSystem::open_unnamed(int directory_fd, mode_t mode)
{
    if (const auto fault = check(HostCall::open_unnamed))
        return error_of(*fault);
    // Refused only after check(), so the call is counted and an armed fault takes precedence.
    if (!m_unnamed_files)
        return -EOPNOTSUPP;
    return m_inner.open_unnamed(directory_fd, mode);
}

int FaultyFileSystem::list(int directory_fd, std::vector<HostEntry>& entries)
{
    if (const auto fault = check(HostCall::list))
        return error_of(*fault);
    return m_inner.list(directory_fd, entries);
}

int FaultyFileSystem::make_directory(int directory_fd, const std::string& name)
{
    if (const auto fault = check(HostCall::make_directory))
        return error_of(*fault);
    return changing(directory_fd, name, [&] { return m_inner.make_directory(directory_fd, name); });
}

int FaultyFileSystem::unlink(int directory_fd, const std::string& name, int flags)
{
    if (const auto fault = check(HostCall::unlink))
        return error_of(*fault);
    return changing(directory_fd, name, [&] { return m_inner.unlink(directory_fd, name, flags); });
}

int FaultyFileSystem::rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
                             const std::string& to_name, Replace replace)
{
    if (const auto fault = check(HostCall::rename))
        return error_of(*fault);
    if (!m_power)
        return m_inner.rename(from_directory_fd, from_name, to_directory_fd, to_name, replace);
    // Both names are saved before the rename, the target too, because a file it replaces may have
    // to come back at the cut.
    m_power->before_change(from_directory_fd, from_name);
    m_power->before_change(to_directory_fd, to_name);
    const int result = m_inner.rename(from_directory_fd, from_name, to_directory_fd, to_name, replace);
    // One change with two halves: an outcome keeps both or neither, unless the sync of one folder
    // has already made its half lasting.
    if (result >= 0)
        m_power->changed({m_power->after_change(from_directory_fd, from_name),
                          m_power->after_change(to_directory_fd, to_name)});
    return result;
}

int FaultyFileSystem::link(int fd, int to_directory_fd, const std::string& to_name)
{
    if (const auto fault = check(HostCall::link))
        return error_of(*fault);
    // An unnamed file may not have been written yet, so it is made known through its descriptor
    // before its first name is logged.
    if (m_power)
        m_power->file_of(fd);
    return changing(to_directory_fd, to_name, [&] { return m_inner.link(fd, to_directory_fd, to_name); });
}

ssize_t FaultyFileSystem::read(int fd, void* buffer, std::size_t size)
{
    if (const auto fault = check(HostCall::read))
        return error_of(*fault);
    return m_inner.read(fd, buffer, size);
}

ssize_t FaultyFileSystem::write(int fd, const void* buffer, std::size_t size)
{
    if (const auto fault = check(HostCall::write)) {
        if (*fault != HostFault::short_write || m_crashed)
            return error_of(*fault);
        if (size / 2 == 0)
            return 0;
        return m_inner.write(fd, buffer, size / 2);
    }
    if (!m_power)
        return m_inner.write(fd, buffer, size);
    // The old sectors must be read before the inner write overwrites them, and the log needs the
    // write's result and final position, so the three steps cannot change places.
    m_power->before_write(fd, size);
    const ssize_t written = m_inner.write(fd, buffer, size);
    m_power->after_write(fd, buffer, written);
    return written;
}

off_t FaultyFileSystem::seek(int fd, off_t offset, int whence)
{
    if (const auto fault = check(HostCall::seek))
        return error_of(*fault);
    return m_inner.seek(fd, offset, whence);
}

int FaultyFileSystem::sync(int fd)
{
    if (const auto fault = check(HostCall::sync))
        return error_of(*fault);
    const int result = m_inner.sync(fd);
    // A failed sync promises nothing, so everything stays held back.
    if (m_power && result >= 0)
        m_power->synced(fd);
    return result;
}

// Runs `call` with the entry's state saved before it and the change logged after it. A failed call
// logs nothing; the state saved for it does no harm, as it is what the last sync left.
int FaultyFileSystem::changing(int directory_fd, const std::string& name, const std::function<int()>& call)
{
    if (!m_power)
        return call();
    m_power->before_change(directory_fd, name);
    const int result = call();
    if (result >= 0)
        m_power->changed({m_power->after_change(directory_fd, name)});
    return result;
}

int FaultyFileSystem::file_status(int fd, HostStatus& status)
{
    if (const auto fault = check(HostCall::file_status))
        return error_of(*fault);
    return m_inner.file_status(fd, status);
}

int FaultyFileSystem::change_mode(int fd, mode_t mode)
{
    if (const auto fault = check(HostCall::change_mode))
        return error_of(*fault);
    return m_inner.change_mode(fd, mode);
}

int FaultyFileSystem::set_modified_time(int fd, const timespec& time)
{
    if (const auto fault = check(HostCall::set_modified_time))
        return error_of(*fault);
    return m_inner.set_modified_time(fd, time);
}

int FaultyFileSystem::try_lock(int fd)
{
    if (const auto fault = check(HostCall::try_lock))
        return error_of(*fault);
    return m_inner.try_lock(fd);
}

int FaultyFileSystem::close(int fd)
{
    // The descriptor is released whatever happens, as the kernel does, so
    // tests never run out of them; closing changes nothing on the disk.
    const int result = m_inner.close(fd);
    // After a crash the real result is returned and the call is not counted. Otherwise a fault may
    // still be reported below, though the descriptor is already gone and must not be closed again.
    if (m_crashed)
        return result;
    if (const auto fault = check(HostCall::close))
        return error_of(*fault);
    return result;
}

}  // namespace zuz::testing
