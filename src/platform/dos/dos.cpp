// The drive, directory and file services of the emulated DOS.
//
// Every request resolves its DOS path as text first (dos_path), then starts
// from the root of the drive's storage (dos_drive) and walks down one
// component at a time, every change made on the parent folder it found. A
// symbolic link is never followed; it is an entry that cannot be used. A
// file is kept only when it is a plain file, so an entry swapped for a FIFO
// or a device between the listing and the open is refused, not waited on.
// Existing entries are matched without regard to case (an exact upper-case
// match first, then the first in name order); new ones are made in upper
// case, never through a link.
//
// DOS's read-only attribute is the owner's write permission of a file or a
// folder, honoured whoever runs the installer (the host's own checks do not
// bind the super-user).
//
// A file opened for writing is put in place when it is closed: it is
// staged in the target's folder and committed under the target's name at
// close (drive_storage.h), so a failure or a crash at any moment leaves the
// target whole, old or new, and a killed run leaves nothing behind.
#include "platform/dos/dos.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/ascii.h"
#include "platform/dos/dos_file_impl.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_state.h"

namespace zuz::platform {

namespace {

using Components = std::vector<std::string>;

// A DOS path resolved to its drive and components.
struct Target {
    int drive = 0;
    Components components;

    std::string full() const { return dos_path::full_path(drive, components); }
    const std::string& last() const { return components.back(); }
};

// An opened parent directory and what stands in it under the last name.
struct Located {
    FolderRef parent;
    std::optional<HostEntry> entry;
};


}  // namespace

DosError Dos::State::critical(std::uint8_t error_code, std::uint16_t device_word, DosError ordinary)
{
    const CriticalAction action = handler ? handler(error_code, device_word, 0, 0) : CriticalAction::fail;
    return action == CriticalAction::ignore ? ordinary : DosError::fail_on_critical_error;
}

DosError Dos::State::host_error(int negative_errno, int drive, DosError ordinary)
{
    const auto disk = static_cast<std::uint16_t>(drive);
    switch (-negative_errno) {
    case EIO: return critical(critical_error::general_failure, disk, DosError::general_failure);
    case EROFS: return critical(critical_error::write_protect, disk, DosError::write_protected);
    case ENOSPC:
    case EDQUOT: return DosError::disk_full;
    case EMFILE:
    case ENFILE: return DosError::too_many_open_files;
    default: return ordinary;
    }
}

PlainFile open_plain_file(Dos::State& state, const DriveEntry& entry, bool for_writing)
{
    PlainFile opened;
    DriveStorage& storage = *entry.folder.storage;
    const int fd = storage.open_file(entry.folder.get(), entry.name, for_writing, opened.file);
    switch (-fd) {
    case ENOENT: opened.error = DosError::file_not_found; return opened;
    case ELOOP:   // a link now
    case EISDIR:  // a directory now
    case ENXIO:   // a FIFO that no one reads, a device without a driver
    case EAGAIN: opened.error = DosError::access_denied; return opened;
    default: break;
    }
    if (fd < 0) {
        opened.error = state.host_error(fd, entry.drive, DosError::access_denied);
        return opened;
    }
    if (const int result = storage.file_status(*opened.file, opened.status); result < 0) {
        opened.error = state.host_error(result, entry.drive, DosError::access_denied);
    } else if (!S_ISREG(opened.status.mode)) {
        opened.file.reset();
        opened.error = DosError::access_denied;
    }
    return opened;
}

namespace {

DosError parse(const Dos::State& state, std::string_view path, Target& target)
{
    const dos_path::DrivePrefix prefix = dos_path::split_drive(path);
    target.drive = prefix.drive.value_or(state.current_drive);
    if (state.run_ended || !state.drives[static_cast<std::size_t>(target.drive)])
        return DosError::invalid_drive;
    auto components = dos_path::resolve(prefix.rest, state.drives[static_cast<std::size_t>(target.drive)]->current);
    if (!components)
        return DosError::path_not_found;
    target.components = std::move(*components);
    return DosError::none;
}

DosError find_entry(Dos::State& state, int drive, const FolderRef& directory, const std::string& name,
                    std::optional<HostEntry>& found)
{
    found.reset();
    std::vector<HostEntry> entries;
    if (const int result = directory.storage->list(directory.get(), entries); result < 0)
        return state.host_error(result, drive, DosError::path_not_found);
    for (HostEntry& entry : entries) {
        if (ascii_upper(entry.name) != name)
            continue;
        if (entry.name == name) {
            found = std::move(entry);
            return DosError::none;
        }
        if (!found || entry.name < found->name)
            found = entry;
    }
    return DosError::none;
}

DosError enter(Dos::State& state, int drive, FolderRef& directory, const std::string& name)
{
    std::optional<HostEntry> entry;
    if (const DosError error = find_entry(state, drive, directory, name, entry); error != DosError::none)
        return error;
    if (!entry || entry->kind != HostEntryKind::directory)
        return DosError::path_not_found;
    std::unique_ptr<DriveStorage::Folder> folder;
    if (const int result = directory.storage->open_folder(directory.get(), entry->name, folder); result < 0)
        return state.host_error(result, drive, DosError::path_not_found);
    directory.folder = std::move(folder);
    return DosError::none;
}

DosError open_directory(Dos::State& state, int drive, const Components& components, std::size_t count,
                        FolderRef& directory)
{
    if (const DosError error = open_root(state, drive, directory); error != DosError::none)
        return error;
    if (!directory)  // an empty disk, whose folder is not made yet
        return count == 0 ? DosError::none : DosError::path_not_found;
    for (std::size_t i = 0; i < count; ++i)
        if (const DosError error = enter(state, drive, directory, components[i]); error != DosError::none)
            return error;
    return DosError::none;
}

// Walks to the parent of the target's last component and looks that name up.
DosError locate(Dos::State& state, const Target& target, Located& located)
{
    if (target.components.empty())
        return DosError::access_denied;
    if (const DosError error =
            open_directory(state, target.drive, target.components, target.components.size() - 1, located.parent);
        error != DosError::none)
        return error;
    if (!located.parent) {
        located.entry.reset();
        return DosError::none;
    }
    return find_entry(state, target.drive, located.parent, target.last(), located.entry);
}

// What a request found under its path's last name.
DriveEntry entry_of(const Target& target, const Located& located)
{
    return {target.drive, located.parent, located.entry ? located.entry->name : std::string(), target.full()};
}

// The file a request names, for requests that need an existing plain file.
DosError locate_file(Dos::State& state, std::string_view path, Target& target, Located& located)
{
    if (const DosError error = parse(state, path, target); error != DosError::none)
        return error;
    if (!target.components.empty() && dos_path::device_of(target.last()) != dos_path::Device::none)
        return DosError::access_denied;
    if (const DosError error = locate(state, target, located); error != DosError::none)
        return error;
    if (!located.entry)
        return DosError::file_not_found;
    if (located.entry->kind != HostEntryKind::file)
        return DosError::access_denied;
    return DosError::none;
}

// The folder must take new entries and lose old ones: a folder that is
// read-only for DOS never changes.
DosError check_writable_folder(Dos::State& state, int drive, const FolderRef& folder)
{
    HostStatus status;
    if (const int result = folder.storage->folder_status(folder.get(), status); result < 0)
        return state.host_error(result, drive, DosError::access_denied);
    return read_only(status) ? DosError::access_denied : DosError::none;
}

// A change to a drive, from what allows it to the act itself.
struct Change {
    int drive = 0;
    // The folders that gain or lose an entry.
    std::vector<const FolderRef*> folders = {};
    // An entry that the change deletes or writes over.
    const Located* replaced = nullptr;
    // What must be done before the journal hears of the change; none when
    // nothing is.
    std::function<DosError()> prepare = {};
    // Tells the journal of the change; none where the journal hears of it
    // later (a file written, when it is closed).
    std::function<DosError()> journal = {};
    std::function<DosError()> act;
};

// Every request that changes a drive goes through here once it has found
// what it changes, and nothing is changed unless each step says none: the
// run claims the drive, each folder must be writable for DOS, a replaced
// entry must be a file that is not read-only (DOS deletes no read-only file
// and writes no file over a directory), a write-protected drive meets the
// write-protect error, then the change is prepared, told to the journal and
// made.
DosError make_change(Dos::State& state, const Change& change)
{
    if (const DosError error = claim_for_writing(state, change.drive); error != DosError::none)
        return error;
    for (const FolderRef* folder : change.folders)
        if (const DosError error = check_writable_folder(state, change.drive, *folder); error != DosError::none)
            return error;
    if (const Located* replaced = change.replaced) {
        if (replaced->entry->kind != HostEntryKind::file)
            return DosError::access_denied;
        HostStatus status;
        if (const int result =
                replaced->parent.storage->entry_status(replaced->parent.get(), replaced->entry->name, status);
            result < 0)
            return state.host_error(result, change.drive, DosError::access_denied);
        if (read_only(status))
            return DosError::access_denied;
    }
    if (state.drives[static_cast<std::size_t>(change.drive)]->write_protected)
        return state.host_error(-EROFS, change.drive, DosError::write_protected);
    for (const std::function<DosError()>* step : {&change.prepare, &change.journal})
        if (*step)
            if (const DosError error = (*step)(); error != DosError::none)
                return error;
    return change.act();
}

// The file a request that may write gets: the target itself is not touched
// until the file is closed.
// Whether the file that stands at the target, if any, may be replaced, and
// the permissions its replacement keeps.
DosError check_replaceable(Dos::State& state, const Target& target, const Located& located,
                           std::optional<mode_t>& kept_mode)
{
    if (!located.entry)
        return DosError::none;
    if (located.entry->kind != HostEntryKind::file)
        return DosError::access_denied;
    // Opened for writing without emptying it, the old file shows whether
    // it may be replaced (a write-protected disk, a read-only file).
    const PlainFile old_file = open_plain_file(state, entry_of(target, located), true);
    if (old_file.error != DosError::none)
        return old_file.error;
    if (read_only(old_file.status))
        return DosError::access_denied;
    kept_mode = old_file.status.mode & 0777;
    return DosError::none;
}

OpenResult create_for_writing(Dos::State& state, const Target& target, Located& located, FileMode mode,
                              std::string_view new_name)
{
    std::optional<mode_t> kept_mode;
    if (const DosError error = check_replaceable(state, target, located, kept_mode); error != DosError::none)
        return OpenResult{DosFile(), error};

    PendingReplacement replacement;
    std::unique_ptr<DriveStorage::File> new_file;
    DriveStorage& storage = *located.parent.storage;
    if (const int result = storage.stage(located.parent.get(), new_file); result < 0)
        return OpenResult{DosFile(), state.host_error(result, target.drive, DosError::access_denied)};
    // A replaced file keeps its permissions where the host allows; a new one
    // has those of a plain creation.
    if (kept_mode)
        storage.set_permissions(*new_file, *kept_mode);
    replacement.folder = std::move(located.parent);
    replacement.target_name = located.entry ? located.entry->name : target.last();
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (!located.entry && std::ranges::equal(new_name, target.last(), {}, upper, upper))
        replacement.target_name = new_name;
    replacement.name_was_free = !located.entry;
    auto file = std::make_unique<DosFile::Impl>(state, replacement.folder.storage, std::move(new_file), target.drive,
                                                mode, target.full());
    file->replacement = std::move(replacement);
    if (state.journal.sink) {
        file->stored_digest.emplace();
        if (keeps_new_bytes(target.full()))
            file->stored_bytes.emplace();
    }
    return OpenResult{DosFile(std::move(file)), DosError::none};
}

// Opening for writing fails up front wherever DOS could not create the
// file. The journal hears of the file when it is closed.
OpenResult open_for_writing(Dos::State& state, const Target& target, Located& located, FileMode mode,
                            std::string_view new_name)
{
    OpenResult opened{DosFile(), DosError::none};
    const DosError error = make_change(state, {.drive = target.drive,
                                               .folders = {&located.parent},
                                               .act = [&] {
                                                   opened = create_for_writing(state, target, located, mode, new_name);
                                                   return opened.error;
                                               }});
    if (error != DosError::none)
        return OpenResult{DosFile(), error};
    return opened;
}

}  // namespace

Dos::Dos(Screen& screen, HostFileSystem& host) : m_state(std::make_unique<State>(screen, host)) {}
Dos::~Dos() = default;

void Dos::set_critical_error_handler(CriticalErrorHandler handler) { m_state->handler = std::move(handler); }
void Dos::set_events(DriveEvents* events) { m_state->events = events; }
void Dos::set_journal(ChangeJournal* journal) { m_state->journal.sink = journal; }
void Dos::set_device_filter(image::DeviceFilter filter) { m_state->container_disks.filter = std::move(filter); }

DosError Dos::change_directory(std::string_view path)
{
    Target target;
    if (const DosError error = parse(*m_state, path, target); error != DosError::none)
        return error;
    FolderRef directory;
    if (const DosError error =
            open_directory(*m_state, target.drive, target.components, target.components.size(), directory);
        error != DosError::none)
        return error;
    m_state->drives[static_cast<std::size_t>(target.drive)]->current = std::move(target.components);
    return DosError::none;
}

DosError Dos::make_directory(std::string_view path)
{
    Target target;
    if (const DosError error = parse(*m_state, path, target); error != DosError::none)
        return error;
    if (target.components.empty() || dos_path::device_of(target.last()) != dos_path::Device::none)
        return DosError::access_denied;
    if (const DosError error = make_folder_for_writing(*m_state, target.drive); error != DosError::none)
        return error;
    Located located;
    if (const DosError error = locate(*m_state, target, located); error != DosError::none)
        return error;
    if (located.entry)
        return DosError::access_denied;
    State& state = *m_state;
    return make_change(
        state, {.drive = target.drive,
                .folders = {&located.parent},
                .journal =
                    [&] { return journal_directory(state, target.full(), EntryKind::none, EntryKind::directory); },
                .act = [&] {
                    DriveStorage& storage = *located.parent.storage;
                    if (const int result = storage.make_folder(located.parent.get(), target.last()); result < 0)
                        return state.host_error(result, target.drive, DosError::access_denied);
                    if (state.events)
                        state.events->made_directory(target.full());
                    // The directory is made; the sync makes it lasting, so
                    // that what is saved into it later does not go with it at
                    // a power cut.
                    storage.sync(located.parent.get());
                    return DosError::none;
                }});
}

DosError Dos::entry_kind(std::string_view path, EntryKind& kind)
{
    kind = EntryKind::none;
    Target target;
    if (const DosError error = parse(*m_state, path, target); error != DosError::none)
        return error;
    if (target.components.empty()) {
        FolderRef root;
        if (const DosError error = open_root(*m_state, target.drive, root); error != DosError::none)
            return error;
        kind = EntryKind::directory;
        return DosError::none;
    }
    Located located;
    if (const DosError error = locate(*m_state, target, located); error != DosError::none)
        return error;
    if (!located.entry)
        return DosError::none;
    switch (located.entry->kind) {
    case HostEntryKind::file: kind = EntryKind::file; return DosError::none;
    case HostEntryKind::directory: kind = EntryKind::directory; return DosError::none;
    default: return DosError::access_denied;
    }
}

DosError Dos::remove_directory(std::string_view path)
{
    Target target;
    if (const DosError error = parse(*m_state, path, target); error != DosError::none)
        return error;
    Located located;
    if (const DosError error = locate(*m_state, target, located); error != DosError::none)
        return error;
    if (!located.entry || located.entry->kind != HostEntryKind::directory)
        return DosError::path_not_found;
    const Components& current = m_state->drives[static_cast<std::size_t>(target.drive)]->current;
    if (current.size() >= target.components.size() &&
        std::equal(target.components.begin(), target.components.end(), current.begin()))
        return DosError::access_denied;
    State& state = *m_state;
    return make_change(
        state, {.drive = target.drive,
                .folders = {&located.parent},
                .journal =
                    [&] { return journal_directory(state, target.full(), EntryKind::directory, EntryKind::none); },
                .act = [&] {
                    DriveStorage& storage = *located.parent.storage;
                    const int result = storage.remove_folder(located.parent.get(), located.entry->name);
                    if (result == -ENOTEMPTY || result == -EEXIST)
                        return DosError::access_denied;
                    if (result < 0)
                        return state.host_error(result, target.drive, DosError::access_denied);
                    storage.sync(located.parent.get());
                    return DosError::none;
                }});
}

OpenResult Dos::open(std::string_view path, FileMode mode, std::string_view new_name)
{
    Target target;
    if (const DosError error = parse(*m_state, path, target); error != DosError::none)
        return OpenResult{DosFile(), error};
    const dos_path::Device device =
        target.components.empty() ? dos_path::Device::none : dos_path::device_of(target.last());
    const bool writing = mode == FileMode::write_text || mode == FileMode::write_binary;
    if (writing && device == dos_path::Device::none && !target.components.empty())
        if (const DosError error = make_folder_for_writing(*m_state, target.drive); error != DosError::none)
            return OpenResult{DosFile(), error};
    Located located;
    if (const DosError error = locate(*m_state, target, located); error != DosError::none)
        return OpenResult{DosFile(), error};
    if (device == dos_path::Device::null)
        return OpenResult{
            DosFile(std::make_unique<DosFile::Impl>(*m_state, nullptr, nullptr, target.drive, mode, target.full())),
            DosError::none};
    // The other devices exist, but nothing answers on them here.
    if (device == dos_path::Device::character)
        return OpenResult{DosFile(), m_state->critical(critical_error::drive_not_ready,
                                                        critical_error::device_not_disk, DosError::not_ready)};

    if (writing)
        return open_for_writing(*m_state, target, located, mode, new_name);
    if (!located.entry)
        return OpenResult{DosFile(), DosError::file_not_found};
    if (located.entry->kind != HostEntryKind::file)
        return OpenResult{DosFile(), DosError::access_denied};
    PlainFile file = open_plain_file(*m_state, entry_of(target, located), false);
    if (file.error != DosError::none)
        return OpenResult{DosFile(), file.error};
    return OpenResult{DosFile(std::make_unique<DosFile::Impl>(*m_state, located.parent.storage, std::move(file.file),
                                                              target.drive, mode, target.full())),
                      DosError::none};
}

DosError Dos::put_host_file(std::string_view path, int host_fd, bool& put)
{
    put = false;
    State& state = *m_state;
    // A run's record hears of every file written with its bytes: one put
    // by name is copied instead.
    if (state.journal.sink)
        return DosError::none;
    Target target;
    if (const DosError error = parse(state, path, target); error != DosError::none)
        return error;
    if (target.components.empty() || dos_path::device_of(target.last()) != dos_path::Device::none)
        return DosError::none;
    Located located;
    if (const DosError error = locate(state, target, located); error != DosError::none)
        return error;
    // Only in place of a file, which gives it its permissions.
    if (!located.entry)
        return DosError::none;
    return make_change(state, {.drive = target.drive,
                               .folders = {&located.parent},
                               .act = [&] {
                                   std::optional<mode_t> kept_mode;
                                   if (const DosError error = check_replaceable(state, target, located, kept_mode);
                                       error != DosError::none)
                                       return error;
                                   // The host file keeps its other name: nobody else
                                   // may write to it through this one.
                                   if (!kept_mode || (*kept_mode & 0022) != 0)
                                       return DosError::none;
                                   DriveStorage& storage = *located.parent.storage;
                                   const int result = storage.commit_host_file(host_fd, kept_mode, located.parent.get(),
                                                                               located.entry->name, false);
                                   if (result == -EXDEV)
                                       return DosError::none;
                                   if (result < 0)
                                       return state.host_error(result, target.drive, DosError::access_denied);
                                   put = true;
                                   storage.sync(located.parent.get());
                                   if (state.events)
                                       state.events->wrote_file(target.full());
                                   return DosError::none;
                               }});
}

DosError Dos::remove_file(std::string_view path)
{
    Target target;
    Located located;
    if (const DosError error = locate_file(*m_state, path, target, located); error != DosError::none)
        return error;
    State& state = *m_state;
    return make_change(
        state, {.drive = target.drive,
                .folders = {&located.parent},
                .replaced = &located,
                .journal = [&] { return journal_file_removal(state, entry_of(target, located)); },
                .act = [&] {
                    DriveStorage& storage = *located.parent.storage;
                    if (const int result = storage.remove_file(located.parent.get(), located.entry->name); result < 0)
                        return state.host_error(result, target.drive, DosError::access_denied);
                    if (state.events)
                        state.events->deleted_file(target.full());
                    // The file is deleted; the sync makes it lasting.
                    storage.sync(located.parent.get());
                    return DosError::none;
                }});
}

namespace {

// The plain file at a DOS path, open for reading, and the storage it is on.
PlainFile open_existing(Dos::State& state, std::string_view path, Target& target,
                        std::shared_ptr<DriveStorage>& storage)
{
    Located located;
    if (const DosError error = locate_file(state, path, target, located); error != DosError::none)
        return PlainFile{.error = error};
    storage = located.parent.storage;
    return open_plain_file(state, entry_of(target, located), false);
}

}  // namespace

DosError Dos::file_time(std::string_view path, timespec& time)
{
    Target target;
    std::shared_ptr<DriveStorage> storage;
    const PlainFile file = open_existing(*m_state, path, target, storage);
    if (file.error != DosError::none)
        return file.error;
    time = file.status.modified;
    return DosError::none;
}

DosError Dos::set_file_time(std::string_view path, const timespec& time)
{
    Target target;
    std::shared_ptr<DriveStorage> storage;
    const PlainFile file = open_existing(*m_state, path, target, storage);
    if (file.error != DosError::none)
        return file.error;
    State& state = *m_state;
    return make_change(state, {.drive = target.drive, .act = [&] {
                                   if (const int result =
                                           storage->set_modified_time(*file.file, time);
                                       result < 0)
                                       return state.host_error(result, target.drive, DosError::access_denied);
                                   return DosError::none;
                               }});
}

namespace {

// The common start of a replacement: the source must be a plain file, the
// new name must lie on the same drive and must not be a device.
struct RenamePair {
    Target from_target;
    Located from;
    Target to_target;
    Located to;
};

DosError locate_pair(Dos::State& state, std::string_view from, std::string_view to, RenamePair& pair)
{
    if (const DosError error = locate_file(state, from, pair.from_target, pair.from); error != DosError::none)
        return error;
    if (const DosError error = parse(state, to, pair.to_target); error != DosError::none)
        return error;
    if (pair.to_target.drive != pair.from_target.drive)
        return DosError::not_same_device;
    if (pair.to_target.components.empty() ||
        dos_path::device_of(pair.to_target.last()) != dos_path::Device::none)
        return DosError::access_denied;
    return locate(state, pair.to_target, pair.to);
}

DosError journal_move(Dos::State& state, const RenamePair& pair)
{
    return journal_file_move(state, entry_of(pair.from_target, pair.from), entry_of(pair.to_target, pair.to));
}

// The new file's data must be on the disk before its name replaces the old
// one, or a crash could leave the name on an empty file.
DosError sync_replacement(Dos::State& state, const RenamePair& pair)
{
    const int drive = pair.from_target.drive;
    const PlainFile replacement = open_plain_file(state, entry_of(pair.from_target, pair.from), false);
    if (replacement.error != DosError::none)
        return replacement.error;
    DriveStorage& storage = *pair.from.parent.storage;
    const HostStatus& status = replacement.status;
    // The file in its place keeps the permissions the old one had, where the
    // host allows (an image keeps a replaced file's attributes itself).
    HostStatus target_status;
    if (pair.to.entry && storage.entry_status(pair.to.parent.get(), pair.to.entry->name, target_status) == 0 &&
        (target_status.mode & 07777) != (status.mode & 07777))
        storage.set_permissions(*replacement.file, target_status.mode & 07777);
    if (const int result = storage.sync(*replacement.file); result < 0)
        return state.host_error(result, drive, DosError::write_fault);
    return DosError::none;
}

DosError rename_into_place(Dos::State& state, const RenamePair& pair)
{
    const std::string to_name = pair.to.entry ? pair.to.entry->name : pair.to_target.last();
    DriveStorage& storage = *pair.from.parent.storage;
    const int result = storage.rename(pair.from.parent.get(), pair.from.entry->name, pair.to.parent.get(), to_name);
    if (result < 0)
        return state.host_error(result, pair.from_target.drive, DosError::access_denied);
    if (state.events)
        state.events->renamed_file(pair.from_target.full(), pair.to_target.full());
    // The rename is done: the new file has the name, whatever the syncs of
    // the folders that make it lasting say after it.
    storage.sync(pair.to.parent.get());
    if (pair.from_target.components.size() != pair.to_target.components.size() ||
        !std::equal(pair.from_target.components.begin(), pair.from_target.components.end() - 1,
                    pair.to_target.components.begin()))
        storage.sync(pair.from.parent.get());
    return DosError::none;
}

}  // namespace

// A read-only file may be renamed, but only between folders that are not
// read-only; the old file is as good as deleted by the rename over it.
DosError Dos::replace_file(std::string_view replacement, std::string_view target)
{
    RenamePair pair;
    if (const DosError error = locate_pair(*m_state, replacement, target, pair); error != DosError::none)
        return error;
    State& state = *m_state;
    return make_change(state, {.drive = pair.from_target.drive,
                               .folders = {&pair.from.parent, &pair.to.parent},
                               .replaced = pair.to.entry ? &pair.to : nullptr,
                               .prepare = [&] { return sync_replacement(state, pair); },
                               .journal = [&] { return journal_move(state, pair); },
                               .act = [&] { return rename_into_place(state, pair); }});
}

void Dos::end_run()
{
    // Discarding takes a file off the list.
    while (!m_state->unfinished_writes.empty())
        m_state->unfinished_writes.back()->discard();
    m_state->run_ended = true;
}

void Dos::print_string(std::string_view dollar_terminated)
{
    for (char c : dollar_terminated) {
        if (c == '$')
            break;
        m_state->screen.put_char(static_cast<unsigned char>(c));
    }
}

}  // namespace zuz::platform
