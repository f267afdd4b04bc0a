// The drive table of the emulated DOS: mounting host folders as drives,
// diskettes going in and out, the current drive, and the descriptor of a
// drive's folder that every request starts from.
//
// A drive's lock is the flock of the folder's own descriptor, the one held
// since the mount (a diskette's since its disk went in), so it leaves no
// file and ends with the process. Two drives of one run on one folder (or
// one image file, by whatever path) share the lock the first of them took:
// a second flock of it would be refused even to the run that holds the
// first.
//
// A write cut short by a kill can leave its hidden file behind: on a host
// without unnamed files for the whole write, otherwise for the moment
// between naming the finished file and renaming it over its target; and a
// writer's own temporary in the root (ROREVUVA.TMP) may be left complete
// between its close and its rename. Such files are removed by the first
// request of a later run that changes the drive, once that run holds the
// drive's lock: only this program's hidden names, only in folders that a
// DOS path can reach, and only when no one holds the file's lock, which a
// run still writing it does (a run on a folder above this drive's, say).
// Where the host has no locks nothing is removed, since no run can tell
// that another is not still writing.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_state.h"
#include "platform/image/image_volume.h"

namespace zuz::platform {

namespace {

// Enough for any drive the installer is given; a folder tree larger than
// this is swept only in part, which leaves at worst a hidden file.
constexpr int sweep_folder_budget = 1000;
constexpr int sweep_depth = 32;

// A folder name that some DOS path reaches: its upper-case form is a DOS
// name as it stands (requests match names without regard to case).
bool reachable(const std::string& name)
{
    const std::string upper = ascii_upper(name);
    const std::optional<std::string> dos_name = dos_path::dos_name(name);
    return dos_name && *dos_name == upper;
}

void remove_if_stale(Dos::State& state, const HostFd& folder, const std::string& name)
{
    const int fd = state.host.open_at(folder.get(), name, O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0)
        return;
    HostFd file(state.host, fd);
    HostStatus status;
    if (state.host.file_status(file.get(), status) < 0 || !S_ISREG(status.mode))
        return;
    if (state.host.try_lock(file.get()) == 0)
        state.host.unlink(folder.get(), name, 0);
}

void sweep(Dos::State& state, const HostFd& folder, int depth, int& budget)
{
    if (--budget < 0)
        return;
    std::vector<HostEntry> entries;
    if (state.host.list(folder.get(), entries) < 0)
        return;
    for (const HostEntry& entry : entries) {
        if (entry.kind == HostEntryKind::file && is_hidden_name(entry.name)) {
            remove_if_stale(state, folder, entry.name);
        } else if (entry.kind == HostEntryKind::directory && depth < sweep_depth && reachable(entry.name)) {
            const int fd = state.host.open_at(folder.get(), entry.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
            if (fd >= 0)
                sweep(state, HostFd(state.host, fd), depth + 1, budget);
        }
    }
}

void sweep_stale_files(Dos::State& state, const HostFd& folder)
{
    int budget = sweep_folder_budget;
    sweep(state, folder, 0, budget);
}

bool same_folder(const HostStatus& a, const HostStatus& b) { return a.device == b.device && a.inode == b.inode; }

// Another drive on the same volume of the same image file, whatever path
// names it: the drives share one volume, so that each sees what the other
// has taken.
Drive* drive_on_volume(Dos::State& state, const Drive& drive, const HostStatus& image,
                       std::uint64_t volume_offset)
{
    for (std::optional<Drive>& other : state.drives)
        if (other && &*other != &drive && other->volume && same_folder(other->folder_identity, image) &&
            other->volume_offset == volume_offset)
            return &*other;
    return nullptr;
}

// Opens a drive's image file as its volume and the volume's root as the
// drive's folder; `reason` says why an image cannot be used.
int open_drive_image(Dos::State& state, Drive& drive, std::string* reason)
{
    const int fd_base = state.router.next_fd_base();
    if (fd_base < 0) {
        if (reason)
            *reason = "too many disks in one run";
        return -EMFILE;
    }
    image::OpenedImage opened =
        image::open_image(state.router.host(), drive.host_folder, *drive.image_partition, fd_base,
                          &state.container_disks);
    if (!opened.error.empty()) {
        if (reason)
            *reason = opened.error;
        return -EIO;
    }
    drive.folder_identity = opened.image_status;
    drive.volume_offset = opened.volume_offset;
    if (Drive* other = drive_on_volume(state, drive, opened.image_status, opened.volume_offset)) {
        state.router.host().close(opened.image_fd);
        drive.volume = other->volume;
    } else {
        drive.image = HostFd(state.router.host(), opened.image_fd);
        drive.volume = &state.router.add(std::move(opened.volume));
    }
    drive.folder = HostFd(state.host, drive.volume->open_root());
    return 0;
}

// The writers' own temporaries in the root, plain files only, read-only
// ones kept as DOS keeps them.
void remove_own_temporaries(Dos::State& state, int drive_number, const HostFd& root)
{
    if (state.own_temporaries.empty())
        return;
    std::vector<HostEntry> entries;
    if (state.host.list(root.get(), entries) < 0)
        return;
    for (const HostEntry& entry : entries) {
        if (entry.kind != HostEntryKind::file ||
            std::find(state.own_temporaries.begin(), state.own_temporaries.end(), ascii_upper(entry.name)) ==
                state.own_temporaries.end())
            continue;
        HostStatus status;
        if (state.host.entry_status(root.get(), entry.name, status) < 0 || !S_ISREG(status.mode) ||
            read_only(status) || state.host.unlink(root.get(), entry.name, 0) < 0)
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

// The descriptor an image drive's volume reads its image file through,
// held by one of the drives on that volume.
int image_fd(const Dos::State& state, const Drive& drive)
{
    for (const std::optional<Drive>& other : state.drives)
        if (other && other->volume == drive.volume && other->image)
            return other->image.get();
    return -EBADF;
}

// What a drive's lock is taken on: a folder drive's folder, an image
// drive's image file, through the descriptor its volume reads it by.
int lock_fd(const Dos::State& state, const Drive& drive)
{
    return drive.volume ? image_fd(state, drive) : drive.folder.get();
}

// Locks what the drive stands on: a folder drive's folder, an image drive's
// image file. Returns 0 when the run holds it now, else try_lock's result.
int lock_backing(Dos::State& state, Drive& drive)
{
    if (drive.locked)
        return 0;
    // What another writer changed before the run held the lock is read
    // again.
    const auto taken = [&] {
        drive.locked = true;
        if (drive.volume)
            drive.volume->begin_request();
        return 0;
    };
    for (const std::optional<Drive>& other : state.drives)
        if (other && &*other != &drive && other->locked && other->folder &&
            same_folder(other->folder_identity, drive.folder_identity))
            return taken();
    const int result = state.host.try_lock(lock_fd(state, drive));
    return result == 0 ? taken() : result;
}

// Another process that has the drive's image open, if any (see dos.h),
// asked through the descriptor its volume reads the image by.
std::optional<HostProcess> image_opener(Dos::State& state, const Drive& drive)
{
    if (!drive.volume)
        return std::nullopt;
    return state.host.other_opener(image_fd(state, drive));
}

// Opens a drive's folder and remembers which folder it is.
int open_drive_folder(Dos::State& state, Drive& drive, HostFileSystem::FinalLink final_link)
{
    if (drive.image_partition) {
        drive.refusal.clear();
        return open_drive_image(state, drive, &drive.refusal);
    }
    const int fd = state.host.open_folder(drive.host_folder, final_link);
    if (fd < 0)
        return fd;
    HostFd folder(state.host, fd);
    if (const int result = state.host.file_status(folder.get(), drive.folder_identity); result < 0)
        return result;
    drive.folder = std::move(folder);
    return 0;
}

// A disk that comes out takes its directories with it: the drive starts
// again at the root of whatever disk goes in.
void take_disk_out(Dos::State& state, Drive& drive)
{
    drive.folder.reset();
    drive.current.clear();
    if (drive.volume) {
        // A volume that another drive still stands on stays, and so does
        // the descriptor it reads the image through (and any lock on it).
        Drive* other = nullptr;
        for (std::optional<Drive>& candidate : state.drives)
            if (candidate && &*candidate != &drive && candidate->volume == drive.volume)
                other = &*candidate;
        if (!other)
            state.router.remove(drive.volume);
        else if (drive.image)
            other->image = std::move(drive.image);
        drive.volume = nullptr;
    }
    drive.image.reset();
    drive.locked = false;
    drive.claimed = false;
}

// The critical error a request on the drive meets before it can start from
// the drive's folder, if any. A fixed drive's folder that was removed from
// the host cannot be read any more. A diskette drive's disk is whatever
// directory stands at its host path: none (or anything else) means no
// disk, and a directory other than the one held is a disk just put in.
std::optional<std::uint8_t> ready_folder(Dos::State& state, Drive& drive)
{
    if (drive.kind == DriveKind::fixed) {
        HostStatus status;
        if (state.host.file_status(drive.folder.get(), status) < 0 || status.links == 0)
            return critical_error::general_failure;
        return std::nullopt;
    }
    if (!drive.inserted)
        return critical_error::drive_not_ready;
    HostStatus status;
    const int result = state.host.entry_status(AT_FDCWD, drive.host_folder, status);
    // An image drive's disk is a regular file there, a folder drive's a
    // directory.
    const bool disk_there = drive.image_partition ? S_ISREG(status.mode) : S_ISDIR(status.mode);
    if (result == -ENOENT || result == -ENOTDIR || (result >= 0 && !disk_there)) {
        take_disk_out(state, drive);
        return critical_error::drive_not_ready;
    }
    if (result < 0)
        return critical_error::general_failure;
    if (drive.folder && same_folder(status, drive.folder_identity))
        return std::nullopt;
    // Another disk, put in behind the drive's back.
    take_disk_out(state, drive);
    const int opened = open_drive_folder(state, drive, HostFileSystem::FinalLink::refuse);
    if (opened == -ENOENT || opened == -ENOTDIR || opened == -ELOOP)
        return critical_error::drive_not_ready;
    // An image that is no FAT volume reads as an unformatted disk.
    if (opened < 0)
        return critical_error::general_failure;
    return std::nullopt;
}

}  // namespace

DosError open_root(Dos::State& state, int drive_number, HostFd& root)
{
    for (;;) {
        Drive& drive = *state.drives[static_cast<std::size_t>(drive_number)];
        std::optional<std::uint8_t> code;
        if (!drive.folder && !drive.made_below.empty()) {
            // Not made yet, unless something else has made it since.
            const int opened = open_drive_folder(state, drive, HostFileSystem::FinalLink::follow);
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
            // A descriptor of its own for the request, of the very folder
            // held, never looked up again by its host path; and the
            // volume's table as the disk holds it now.
            if (drive.volume)
                drive.volume->begin_request();
            const int fd = state.host.reopen(drive.folder.get());
            if (fd >= 0) {
                root = HostFd(state.host, fd);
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
    if (drive.claimed || !drive.folder)
        return DosError::none;
    if (image_opener(state, drive))
        return DosError::sharing_violation;
    if (const int result = lock_backing(state, drive); result == -EWOULDBLOCK)
        return DosError::sharing_violation;
    else if (result < 0 && !locks_unsupported(result))
        return state.host_error(result, drive_number, DosError::access_denied);
    if (drive.locked) {
        sweep_stale_files(state, drive.folder);
        remove_own_temporaries(state, drive_number, drive.folder);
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
    if (!drive.folder && !drive.made_below.empty())
        return DriveLock{};
    if (const std::optional<std::uint8_t> code = ready_folder(*m_state, drive))
        return lock_refused(code == critical_error::drive_not_ready ? DosError::not_ready
                                                                    : DosError::general_failure);
    if (std::optional<HostProcess> opener = image_opener(*m_state, drive)) {
        DriveLock lock = lock_refused(DosError::sharing_violation, opener->id);
        lock.held_open = true;
        lock.holder_name = std::move(opener->name);
        return lock;
    }
    const int result = lock_backing(*m_state, drive);
    if (result == -EWOULDBLOCK) {
        const long holder = m_state->host.lock_holder(lock_fd(*m_state, drive));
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

DosError Dos::mount(char letter, const std::string& host_folder, DriveKind kind)
{
    const std::optional<int> index = drive_number(letter);
    if (!index)
        return DosError::invalid_drive;
    auto& slot = m_state->drives[static_cast<std::size_t>(*index)];
    if (slot)
        return DosError::file_exists;
    // Member by member, so that every member not named keeps its default.
    Drive drive;
    drive.host_folder = host_folder;
    drive.kind = kind;
    // The folder named for a fixed drive may itself be a link: it is the
    // user's own choice, made once, here.
    if (kind == DriveKind::fixed &&
        open_drive_folder(*m_state, drive, HostFileSystem::FinalLink::follow) < 0)
        return DosError::path_not_found;
    slot = std::move(drive);
    return DosError::none;
}

std::string Dos::mount_image(char letter, const std::string& image_file, int partition, DriveKind kind)
{
    const std::optional<int> index = drive_number(letter);
    if (!index)
        return "not a drive letter";
    auto& slot = m_state->drives[static_cast<std::size_t>(*index)];
    if (slot)
        return "the drive is mapped already";
    Drive drive;
    drive.host_folder = image_file;
    drive.kind = kind;
    drive.image_partition = partition;
    if (kind == DriveKind::fixed) {
        std::string reason;
        if (open_drive_image(*m_state, drive, &reason) < 0)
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
    slot->host_folder = host_folder;
    slot->made_below = existing_base;
    return DosError::none;
}

DosError make_folder_for_writing(Dos::State& state, int drive_number)
{
    Drive& drive = *state.drives[static_cast<std::size_t>(drive_number)];
    if (drive.folder || drive.made_below.empty())
        return DosError::none;
    const std::string& base = drive.made_below;
    const int fd = state.host.open_folder(base, HostFileSystem::FinalLink::follow);
    if (fd < 0)
        return state.host_error(fd, drive_number, DosError::path_not_found);
    HostFd folder(state.host, fd);
    // The folders below the base, one at a time, as mkdir -p makes them.
    std::size_t start = base.size();
    while (start < drive.host_folder.size()) {
        start = drive.host_folder.find_first_not_of('/', start);
        if (start == std::string::npos)
            break;
        const std::size_t end = std::min(drive.host_folder.find('/', start), drive.host_folder.size());
        const std::string name = drive.host_folder.substr(start, end - start);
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
    if (const int opened = open_drive_folder(state, drive, HostFileSystem::FinalLink::follow); opened < 0)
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
