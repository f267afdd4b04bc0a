// The drive table of the emulated DOS: mounting folders and image files as
// drives, diskettes going in and out, the current drive, and the root of a
// drive's storage that every request starts from.
//
// A drive's lock is its storage's (a folder's own descriptor, an image
// file's), held since the mount (a diskette's since its disk went in), so
// it leaves no file and ends with the process. Two drives of one run on one
// folder (or one image file, by whatever path) share the lock the first of
// them took: a second flock of it would be refused even to the run that
// holds the first.
//
// What killed runs left (their staged files, which the storage knows, and
// a writer's own temporary in the root, ROREVUVA.TMP, which may be left
// complete between its close and its rename) is removed by the first
// request of a later run that changes the drive, once that run holds the
// drive's lock. Where the host has no locks nothing is removed, since no
// run can tell that another is not still writing.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/image_storage.h"
#include "platform/host/host_fd.h"

namespace zuz::platform {

namespace {

bool same_folder(const HostStatus& a, const HostStatus& b) { return a.device == b.device && a.inode == b.inode; }

// Opens a drive's storage where its opener says; a drive on the volume of
// another drive shares that drive's storage, so that each sees what the
// other has taken. Why the storage cannot be opened is kept as the drive's
// refusal, and given in `reason` too.
int open_drive_storage(Dos::State& state, Drive& drive, HostFileSystem::FinalLink final_link,
                       std::string* reason = nullptr)
{
    std::unique_ptr<DriveStorage> opened;
    drive.refusal.clear();
    if (const int result = drive.opener.open(final_link, opened, drive.refusal); result < 0) {
        if (reason)
            *reason = drive.refusal;
        return result;
    }
    if (const std::string place = opened->shared_place(); !place.empty())
        for (std::optional<Drive>& other : state.drives)
            if (other && &*other != &drive && other->storage && other->storage->shared_place() == place) {
                drive.storage = other->storage;
                return 0;
            }
    drive.storage = std::move(opened);
    return 0;
}

// The writers' own temporaries in the root, plain files only, read-only
// ones kept as DOS keeps them.
void remove_own_temporaries(Dos::State& state, int drive_number, DriveStorage& storage)
{
    if (state.own_temporaries.empty())
        return;
    const DriveStorage::Folder& root = storage.held_root();
    std::vector<HostEntry> entries;
    if (storage.list(root, entries) < 0)
        return;
    for (const HostEntry& entry : entries) {
        if (entry.kind != HostEntryKind::file ||
            std::find(state.own_temporaries.begin(), state.own_temporaries.end(), ascii_upper(entry.name)) ==
                state.own_temporaries.end())
            continue;
        HostStatus status;
        if (storage.entry_status(root, entry.name, status) < 0 || !S_ISREG(status.mode) || read_only(status) ||
            storage.remove_file(root, entry.name) < 0)
            continue;
        if (state.events)
            state.events->deleted_file(dos_path::full_path(drive_number, {ascii_upper(entry.name)}));
    }
}

// A file system that keeps no locks: nothing can be held on it.
bool locks_unsupported(int result)
{
    return result == -ENOLCK || result == -EOPNOTSUPP || result == -ENOSYS || result == -EINVAL;
}

// Locks what the drive stands on. Returns 0 when the run holds it now,
// else try_lock's result.
int lock_backing(Dos::State& state, Drive& drive)
{
    if (drive.locked)
        return 0;
    // What another writer changed before the run held the lock is read
    // again.
    const auto taken = [&] {
        drive.locked = true;
        drive.storage->begin_request();
        return 0;
    };
    for (const std::optional<Drive>& other : state.drives)
        if (other && &*other != &drive && other->locked && other->storage &&
            same_folder(other->storage->identity(), drive.storage->identity()))
            return taken();
    const int result = drive.storage->try_lock();
    return result == 0 ? taken() : result;
}

// A disk that comes out takes its directories with it: the drive starts
// again at the root of whatever disk goes in. A storage that another drive
// still stands on stays, with any lock on it; one that no drive stands on
// any more lets its lock go, though a file may still be open on it.
void take_disk_out(Dos::State& state, Drive& drive)
{
    if (drive.storage) {
        bool shared = false;
        for (const std::optional<Drive>& other : state.drives)
            shared = shared || (other && &*other != &drive && other->storage == drive.storage);
        if (!shared)
            drive.storage->take_out();
    }
    drive.storage.reset();
    drive.current.clear();
    drive.locked = false;
    drive.claimed = false;
}

// The critical error a request on the drive meets before it can start from
// the drive's storage, if any. A fixed drive's storage that was removed
// from the host cannot be read any more. A diskette drive's disk is
// whatever stands at its host path, when it is of the drive's kind (a
// folder, an image file): none (or anything else) means no disk, and one
// other than the one held is a disk just put in.
std::optional<std::uint8_t> ready_folder(Dos::State& state, Drive& drive)
{
    if (drive.kind == DriveKind::fixed) {
        if (drive.storage->check_present() < 0)
            return critical_error::general_failure;
        return std::nullopt;
    }
    if (!drive.inserted)
        return critical_error::drive_not_ready;
    HostStatus status;
    const int result = state.host.entry_status(AT_FDCWD, drive.host_path, status);
    const bool disk_there = (status.mode & S_IFMT) == drive.opener.disk_type;
    if (result == -ENOENT || result == -ENOTDIR || (result >= 0 && !disk_there)) {
        take_disk_out(state, drive);
        return critical_error::drive_not_ready;
    }
    if (result < 0)
        return critical_error::general_failure;
    if (drive.storage && same_folder(status, drive.storage->identity()))
        return std::nullopt;
    // Another disk, put in behind the drive's back.
    take_disk_out(state, drive);
    const int opened = open_drive_storage(state, drive, HostFileSystem::FinalLink::refuse);
    if (opened == -ENOENT || opened == -ENOTDIR || opened == -ELOOP)
        return critical_error::drive_not_ready;
    // An image that is no FAT volume reads as an unformatted disk.
    if (opened < 0)
        return critical_error::general_failure;
    return std::nullopt;
}

StorageOpener folder_opener(Dos::State& state, const std::string& host_folder, bool write_protected)
{
    return {S_IFDIR, [&state, host_folder, write_protected](HostFileSystem::FinalLink final_link,
                                                           std::unique_ptr<DriveStorage>& storage, std::string&) {
                return FolderStorage::open(state.host, state.hidden_names, host_folder, final_link, write_protected,
                                           storage);
            }};
}

StorageOpener image_opener(Dos::State& state, const std::string& image_file, int partition, bool write_protected)
{
    return {S_IFREG, [&state, image_file, partition, write_protected](HostFileSystem::FinalLink final_link,
                                                                     std::unique_ptr<DriveStorage>& storage,
                                                                     std::string& reason) {
                return ImageStorage::open(state.host, image_file, partition, &state.container_disks, final_link,
                                          write_protected, storage, reason);
            }};
}

}  // namespace

DosError open_root(Dos::State& state, int drive_number, FolderRef& root)
{
    for (;;) {
        Drive& drive = *state.drives[static_cast<std::size_t>(drive_number)];
        std::optional<std::uint8_t> code;
        if (!drive.storage && !drive.made_below.empty()) {
            // Not made yet, unless something else has made it since.
            const int opened = open_drive_storage(state, drive, HostFileSystem::FinalLink::follow);
            if (opened == -ENOENT) {
                root.reset();
                return DosError::none;
            }
            if (opened < 0)
                code = critical_error::general_failure;
        }
        if (!code)
            code = ready_folder(state, drive);
        if (!code) {
            // A root of its own for the request, of the very storage held,
            // never looked up again by its host path; and what the storage
            // read of its disk before read again.
            drive.storage->begin_request();
            std::unique_ptr<DriveStorage::Folder> folder;
            if (drive.storage->open_root(folder) >= 0) {
                root.storage = drive.storage;
                root.folder = std::move(folder);
                return DosError::none;
            }
            code = critical_error::general_failure;
        }
        const CriticalAction action = state.handler
                                          ? state.handler(*code, static_cast<std::uint16_t>(drive_number), 0, 0)
                                          : CriticalAction::fail;
        if (action == CriticalAction::retry)
            continue;
        if (action != CriticalAction::ignore)
            return DosError::fail_on_critical_error;
        return code == critical_error::drive_not_ready ? DosError::not_ready : DosError::general_failure;
    }
}

DosError claim_for_writing(Dos::State& state, int drive_number)
{
    Drive& drive = *state.drives[static_cast<std::size_t>(drive_number)];
    if (drive.claimed || !drive.storage)
        return DosError::none;
    // Nothing is ever written to a write-protected drive: there is nothing
    // to own, and nothing of it to tidy.
    if (drive.write_protected) {
        drive.claimed = true;
        return DosError::none;
    }
    if (drive.storage->other_opener())
        return DosError::sharing_violation;
    if (const int result = lock_backing(state, drive); result == -EWOULDBLOCK)
        return DosError::sharing_violation;
    else if (result < 0 && !locks_unsupported(result))
        return state.host_error(result, drive_number, DosError::access_denied);
    if (drive.locked) {
        drive.storage->remove_leftovers();
        remove_own_temporaries(state, drive_number, *drive.storage);
    }
    drive.claimed = true;
    return DosError::none;
}

namespace {

Dos::DriveLock lock_refused(DosError error, std::optional<long> holder = std::nullopt)
{
    Dos::DriveLock lock;
    lock.error = error;
    lock.holder = holder;
    return lock;
}

}  // namespace

Dos::DriveLock Dos::lock_drive(char letter)
{
    const std::optional<int> index = drive_number(letter);
    if (!index || !m_state->drives[static_cast<std::size_t>(*index)])
        return lock_refused(DosError::invalid_drive);
    Drive& drive = *m_state->drives[static_cast<std::size_t>(*index)];
    if (!drive.storage && !drive.made_below.empty())
        return DriveLock{};
    if (const std::optional<std::uint8_t> code = ready_folder(*m_state, drive))
        return lock_refused(code == critical_error::drive_not_ready ? DosError::not_ready
                                                                    : DosError::general_failure);
    if (drive.write_protected)
        return DriveLock{};
    if (std::optional<HostProcess> opener = drive.storage->other_opener()) {
        DriveLock lock = lock_refused(DosError::sharing_violation, opener->id);
        lock.held_open = true;
        lock.holder_name = std::move(opener->name);
        return lock;
    }
    const int result = lock_backing(*m_state, drive);
    if (result == -EWOULDBLOCK) {
        const long holder = drive.storage->lock_holder();
        return lock_refused(DosError::sharing_violation, holder > 0 ? std::optional<long>(holder) : std::nullopt);
    }
    if (result < 0 && !locks_unsupported(result))
        return lock_refused(DosError::general_failure);
    return DriveLock{};
}

void Dos::set_own_temporaries(std::vector<std::string> root_names)
{
    for (std::string& name : root_names)
        name = ascii_upper(name);
    m_state->own_temporaries = std::move(root_names);
}

DosError Dos::mount(char letter, const std::string& host_folder, DriveKind kind, DriveAccess access)
{
    const std::optional<int> index = drive_number(letter);
    if (!index)
        return DosError::invalid_drive;
    auto& slot = m_state->drives[static_cast<std::size_t>(*index)];
    if (slot)
        return DosError::file_exists;
    // Member by member, so that every member not named keeps its default.
    Drive drive;
    drive.host_path = host_folder;
    drive.kind = kind;
    drive.write_protected = access == DriveAccess::write_protected;
    drive.opener = folder_opener(*m_state, host_folder, drive.write_protected);
    // The folder named for a fixed drive may itself be a link: it is the
    // user's own choice, made once, here.
    if (kind == DriveKind::fixed && open_drive_storage(*m_state, drive, HostFileSystem::FinalLink::follow) < 0)
        return DosError::path_not_found;
    slot = std::move(drive);
    return DosError::none;
}

std::string Dos::mount_image(char letter, const std::string& image_file, int partition, DriveKind kind,
                             DriveAccess access)
{
    const std::optional<int> index = drive_number(letter);
    if (!index)
        return "not a drive letter";
    auto& slot = m_state->drives[static_cast<std::size_t>(*index)];
    if (slot)
        return "the drive is mapped already";
    Drive drive;
    drive.host_path = image_file;
    drive.kind = kind;
    drive.write_protected = access == DriveAccess::write_protected;
    drive.opener = image_opener(*m_state, image_file, partition, drive.write_protected);
    if (kind == DriveKind::fixed) {
        std::string reason;
        if (open_drive_storage(*m_state, drive, HostFileSystem::FinalLink::follow, &reason) < 0)
            return reason;
    }
    slot = std::move(drive);
    return {};
}

std::string Dos::disk_refusal(char letter) const
{
    const std::optional<int> index = drive_number(letter);
    if (!index || !m_state->drives[static_cast<std::size_t>(*index)])
        return {};
    return m_state->drives[static_cast<std::size_t>(*index)]->refusal;
}

DosError Dos::mount_made_on_write(char letter, const std::string& host_folder, const std::string& existing_base)
{
    const bool below_base = host_folder.size() > existing_base.size() && host_folder.starts_with(existing_base) &&
                            (existing_base.ends_with('/') || host_folder[existing_base.size()] == '/');
    if (!below_base)
        return DosError::path_not_found;
    const DosError error = mount(letter, host_folder, DriveKind::fixed);
    if (error != DosError::path_not_found)
        return error;
    HostStatus status;
    if (m_state->host.entry_status(AT_FDCWD, host_folder, status) != -ENOENT)
        return error;
    auto& slot = m_state->drives[static_cast<std::size_t>(*drive_number(letter))];
    slot.emplace();
    slot->host_path = host_folder;
    slot->opener = folder_opener(*m_state, host_folder, false);
    slot->made_below = existing_base;
    return DosError::none;
}

DosError make_folder_for_writing(Dos::State& state, int drive_number)
{
    Drive& drive = *state.drives[static_cast<std::size_t>(drive_number)];
    if (drive.storage || drive.made_below.empty())
        return DosError::none;
    const std::string& base = drive.made_below;
    const int fd = state.host.open_folder(base, HostFileSystem::FinalLink::follow);
    if (fd < 0)
        return state.host_error(fd, drive_number, DosError::path_not_found);
    HostFd folder(state.host, fd);
    // The folders below the base, one at a time, as mkdir -p makes them.
    std::size_t start = base.size();
    while (start < drive.host_path.size()) {
        start = drive.host_path.find_first_not_of('/', start);
        if (start == std::string::npos)
            break;
        const std::size_t end = std::min(drive.host_path.find('/', start), drive.host_path.size());
        const std::string name = drive.host_path.substr(start, end - start);
        start = end;
        const int made = state.host.make_directory(folder.get(), name);
        if (made < 0 && made != -EEXIST)
            return state.host_error(made, drive_number, DosError::access_denied);
        // A folder made is lasting once its parent is synced, or a power cut
        // could take it with every file saved into it.
        if (made == 0)
            if (const int synced = state.host.sync(folder.get()); synced < 0)
                return state.host_error(synced, drive_number, DosError::write_fault);
        const int next = state.host.open_at(folder.get(), name, O_RDONLY | O_DIRECTORY, 0);
        if (next < 0)
            return state.host_error(next, drive_number, DosError::path_not_found);
        folder = HostFd(state.host, next);
    }
    folder.reset();
    if (const int opened = open_drive_storage(state, drive, HostFileSystem::FinalLink::follow); opened < 0)
        return state.host_error(opened, drive_number, DosError::path_not_found);
    return DosError::none;
}

void Dos::set_disk_inserted(char letter, bool inserted)
{
    const std::optional<int> index = drive_number(letter);
    if (!index || !m_state->drives[static_cast<std::size_t>(*index)])
        return;
    Drive& drive = *m_state->drives[static_cast<std::size_t>(*index)];
    if (drive.kind != DriveKind::diskette)
        return;
    if (!inserted)
        take_disk_out(*m_state, drive);
    drive.inserted = inserted;
}

int Dos::current_drive() const { return m_state->current_drive; }

void Dos::select_drive(int drive)
{
    if (drive >= 0 && drive < 26 && m_state->drives[static_cast<std::size_t>(drive)])
        m_state->current_drive = drive;
}

std::string Dos::current_directory(int drive) const
{
    if (drive < 0 || drive >= 26 || !m_state->drives[static_cast<std::size_t>(drive)])
        return {};
    return dos_path::full_path(drive, m_state->drives[static_cast<std::size_t>(drive)]->current);
}

}  // namespace zuz::platform
