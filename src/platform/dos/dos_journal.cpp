// The emulated DOS's side of the change journal: before a request changes a
// drive, what it will replace is read (the old bytes, once per path) and
// handed to the journal with what the change will leave, and the request
// goes on only once the journal has kept it.
#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/dos/dos_state.h"

namespace zuz::platform {

namespace {

constexpr std::size_t read_block = 64 * 1024;

// The plain file of an entry, handed to `take` a block at a time, with its
// time of change when `modified` asks for it.
DosError stream_file(Dos::State& state, const DriveEntry& entry, const PlannedChange::OldBytesTaker& take,
                     std::optional<timespec>* modified = nullptr)
{
    const PlainFile opened = open_plain_file(state, entry, false);
    if (opened.error != DosError::none)
        return opened.error;
    if (modified)
        *modified = opened.status.modified;
    std::array<char, read_block> block;
    for (;;) {
        const ssize_t count = entry.folder.storage->read(*opened.file, block.data(), block.size());
        if (count < 0)
            return state.host_error(static_cast<int>(count), entry.drive, DosError::read_fault);
        if (count == 0 || !take(std::string_view(block.data(), static_cast<std::size_t>(count))))
            return DosError::none;
    }
}

// The whole plain file of an entry.
DosError read_whole(Dos::State& state, const DriveEntry& entry, std::string& bytes,
                    std::optional<timespec>* modified)
{
    bytes.clear();
    return stream_file(
        state, entry,
        [&bytes](std::string_view block) {
            bytes.append(block);
            return true;
        },
        modified);
}

PlannedChange change_at(const std::string& path)
{
    PlannedChange change;
    change.path = path;
    return change;
}

std::vector<std::pair<std::string, Digest>>::iterator written(Dos::State& state, std::string_view path)
{
    return std::find_if(state.journal.written_digests.begin(), state.journal.written_digests.end(),
                        [path](const auto& entry) { return entry.first == path; });
}

void forget_written(Dos::State& state, std::string_view path)
{
    if (const auto found = written(state, path); found != state.journal.written_digests.end())
        state.journal.written_digests.erase(found);
}

void note_written(Dos::State& state, const std::string& path, const Digest& digest)
{
    if (const auto found = written(state, path); found != state.journal.written_digests.end())
        found->second = digest;
    else
        state.journal.written_digests.emplace_back(path, digest);
}

DosError tell(Dos::State& state, std::span<const PlannedChange> changes)
{
    return state.journal.sink->before_changes(changes) ? DosError::none : DosError::access_denied;
}

// What stands under the entry's name now, with its bytes when the journal
// wants them or `need_bytes` asks for them anyway.
DosError describe_old(Dos::State& state, const DriveEntry& entry, PlannedChange& change, bool need_bytes,
                      std::string* bytes_out = nullptr)
{
    change.before = EntryKind::none;
    if (entry.name.empty())
        return DosError::none;
    change.old_name = entry.name;
    const bool wanted = state.journal.sink->wants_old_bytes(change.path);
    if (!wanted && !need_bytes) {
        change.before = EntryKind::file;
        return DosError::none;
    }
    if (need_bytes) {
        std::string bytes;
        const DosError error = read_whole(state, entry, bytes, &change.old_time);
        if (error == DosError::file_not_found)
            return DosError::none;
        if (error != DosError::none)
            return error;
        change.before = EntryKind::file;
        if (bytes_out)
            *bytes_out = bytes;
        if (wanted)
            change.old_bytes = std::move(bytes);
        return DosError::none;
    }
    // The journal takes the old bytes as a stream, read when it keeps
    // them: here only whether the file is there, and its size.
    const PlainFile opened = open_plain_file(state, entry, false);
    if (opened.error == DosError::file_not_found)
        return DosError::none;
    if (opened.error != DosError::none)
        return opened.error;
    const off_t size = entry.folder.storage->seek(*opened.file, 0, SEEK_END);
    if (size < 0)
        return state.host_error(static_cast<int>(size), entry.drive, DosError::read_fault);
    change.old_time = opened.status.modified;
    change.before = EntryKind::file;
    change.old_size = static_cast<std::uint64_t>(size);
    // The folder and the name outlive the change: the journal is told
    // before the request that planned it returns.
    change.read_old = [&state, entry](const PlannedChange::OldBytesTaker& take) {
        return stream_file(state, entry, take);
    };
    change.keep_old = [&state, entry](int folder, const std::string& name) {
        const PlainFile kept = open_plain_file(state, entry, false);
        if (kept.error != DosError::none)
            return -EIO;
        // A file of other names could be written through them.
        if (kept.status.links != 1)
            return -EMLINK;
        // Its bytes must be lasting before the name that keeps them is.
        if (const int synced = entry.folder.storage->sync(*kept.file); synced < 0)
            return synced;
        return entry.folder.storage->link_into_host(*kept.file, folder, name);
    };
    return DosError::none;
}

}  // namespace

bool keeps_new_bytes(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\:");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name == "CONFIG.SYS" || name == "AUTOEXEC.BAT";
}

DosError journal_file_write(Dos::State& state, const DriveEntry& entry, const std::optional<Digest>& new_digest,
                            const std::optional<std::string>& new_bytes)
{
    if (!state.journal.sink)
        return DosError::none;
    PlannedChange change = change_at(entry.path);
    if (const DosError error = describe_old(state, entry, change, false); error != DosError::none)
        return error;
    change.after = EntryKind::file;
    change.new_digest = new_digest;
    change.new_bytes = new_bytes;
    if (new_digest)
        note_written(state, entry.path, *new_digest);
    else
        forget_written(state, entry.path);
    return tell(state, std::span(&change, 1));
}

DosError journal_file_removal(Dos::State& state, const DriveEntry& entry)
{
    if (!state.journal.sink)
        return DosError::none;
    PlannedChange change = change_at(entry.path);
    if (const DosError error = describe_old(state, entry, change, false); error != DosError::none)
        return error;
    forget_written(state, entry.path);
    return tell(state, std::span(&change, 1));
}

DosError journal_file_move(Dos::State& state, const DriveEntry& from, const DriveEntry& to)
{
    if (!state.journal.sink)
        return DosError::none;
    std::array<PlannedChange, 2> changes{change_at(to.path), change_at(from.path)};
    // A file this run wrote is not read again for its digest.
    const auto known = written(state, from.path);
    std::optional<Digest> moved_digest;
    if (known != state.journal.written_digests.end())
        moved_digest = known->second;
    std::string moved;
    const bool keep_moved = keeps_new_bytes(to.path);
    if (const DosError error = describe_old(state, from, changes[1], !moved_digest, &moved);
        error != DosError::none)
        return error;
    if (const DosError error = describe_old(state, to, changes[0], false); error != DosError::none)
        return error;
    changes[0].after = EntryKind::file;
    changes[0].new_digest = moved_digest ? *moved_digest : digest_of(moved);
    if (keep_moved && !moved_digest) {
        changes[0].new_bytes = std::move(moved);
    } else if (keep_moved) {
        // The bytes it leaves go to the journal as a stream, from the file
        // moved, which is still under its old name while the journal runs.
        const PlainFile opened = open_plain_file(state, from, false);
        if (opened.error != DosError::none)
            return opened.error;
        const off_t size = from.folder.storage->seek(*opened.file, 0, SEEK_END);
        if (size < 0)
            return state.host_error(static_cast<int>(size), from.drive, DosError::read_fault);
        changes[0].new_size = static_cast<std::uint64_t>(size);
        changes[0].read_new = [&state, from](const PlannedChange::OldBytesTaker& take) {
            return stream_file(state, from, take);
        };
    }
    forget_written(state, from.path);
    note_written(state, to.path, *changes[0].new_digest);
    return tell(state, changes);
}

DosError journal_directory(Dos::State& state, const std::string& path, EntryKind before, EntryKind after)
{
    if (!state.journal.sink)
        return DosError::none;
    PlannedChange change = change_at(path);
    change.before = before;
    change.after = after;
    return tell(state, std::span(&change, 1));
}

}  // namespace zuz::platform
