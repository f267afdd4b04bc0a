// The change journal: what a drive's owner is told before each change it
// makes, so that what the change replaces is kept first. The emulated DOS
// tells it; the undo record keeps it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/journal/digest.h"
#include "platform/journal/dos_error.h"

namespace zuz::platform {

// What stands under a name before or after a change.
enum class EntryKind { none, file, directory };

// One change on a drive, told to the journal before it is made: the full
// DOS path in upper case, what stands there now and what will after it.
struct PlannedChange {
    std::string path;
    EntryKind before = EntryKind::none;
    // A file's bytes before the change, unless the journal has them from
    // an earlier change of the same path: in old_bytes, or (as the emulated
    // DOS hands them, so that no file is held in memory whole) streamed by
    // read_old, which gives them to `take` a block at a time and stops when
    // `take` answers false. old_size is their size when the change was
    // planned; a stream of another size means the file changed meanwhile.
    // read_old may be called only while before_changes runs.
    std::optional<std::string> old_bytes;
    using OldBytesTaker = std::function<bool(std::string_view block)>;
    std::function<DosError(const OldBytesTaker& take)> read_old;
    std::uint64_t old_size = 0;
    // Where the old file can be kept as it is instead of copied (a drive
    // that is a host folder): gives that file, if it has no other name,
    // the name `name` in the open folder `folder` (a hard link), and
    // answers 0 or a negated errno (-EXDEV on another file system). The
    // change replaces the file under its name, so the file kept is never
    // written again. May be called only while before_changes runs.
    std::function<int(int folder, const std::string& name)> keep_old;
    // When the file's content last changed before the change.
    std::optional<timespec> old_time;
    // The host's name for the file before the change (its letters' case).
    std::string old_name;
    bool has_old_bytes() const { return old_bytes.has_value() || static_cast<bool>(read_old); }
    EntryKind after = EntryKind::none;
    // The digest of a file's bytes after the change; nothing where it is
    // not known (an undo then leaves the file alone).
    std::optional<Digest> new_digest;
    // For a start-up file (the DOS layer's keeps_new_bytes), the bytes
    // the change leaves, so that an undo can take the run's lines out of
    // a file edited since; new_digest, where it is given, is theirs. Or,
    // for a file moved into place, streamed from it as read_old streams
    // old bytes, new_size of them (read_new may be called only while
    // before_changes runs).
    std::optional<std::string> new_bytes;
    std::function<DosError(const OldBytesTaker& take)> read_new;
    std::uint64_t new_size = 0;
};

// Asked before every change on a drive, whatever code makes it (a file put
// in place, replaced, removed or renamed, a directory made or removed), so
// that what the change replaces is lasting before the change is made. A
// change that the journal cannot keep is not made: the request fails with
// access_denied and the drive is left as it was.
class ChangeJournal {
public:
    virtual ~ChangeJournal() = default;
    // Whether the journal still needs the bytes of the file at `path`.
    virtual bool wants_old_bytes(std::string_view path) const = 0;
    // The changes of one request, in the order they take effect.
    virtual bool before_changes(std::span<const PlannedChange> changes) = 0;
};

}  // namespace zuz::platform
