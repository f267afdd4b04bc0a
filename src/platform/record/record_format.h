// The undo record's file format. A record is one run's: a header line, the
// run's entry (its time and drives), then one entry for each change in the
// order the changes were made, each entry appended and synced before its
// change is made, and, when the run ends, the end mark:
//
//     zuz-install undo record 5\n
//     run 41\n<payload>\n<64 hex digits: the digest of the payload>\n
//     change 120\n<payload>\n<...>\n
//     end 67\n64:<the digest of every byte before the mark>\n<...>\n
//
// The digest follows the payload, so that an entry can be written as its
// old bytes are read, a block at a time, without holding them whole.
//
// A payload is a row of fields, each its length in decimal, a colon and its
// bytes ("4:C:\\X"), so any bytes (a file's old content) fit. A change's
// fields: its path, the kind before, whether old bytes are kept and those
// bytes, the kind after, the digest of the file it leaves, whether the
// bytes it leaves are kept (a start-up file's) and those bytes, and the
// time the file's content last changed before it ("seconds.nanoseconds",
// empty when there was no file) and the host's name for that file.
//
// Only a run that did not end (a crash, a kill) leaves a record without its
// end mark, and only the last entry of such a record may be torn: cut
// short, or of its full size but with bytes that never reached the disk.
// Every other entry that does not match its digest is damage, and so is
// any byte of a finished record that does not match the end mark's digest:
// such a record is told as damaged, never acted on in part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/journal/change_journal.h"

namespace zuz::platform::record {

// A drive of a run: its letter and its host place (a folder or an image
// file), resolved by the launcher the same way every run; for a drive on a
// disk image also the volume: the image file's device and inode and the
// byte offset of its volume ("2049:131074:1048576"), which name it
// whatever path reaches the file and however the partition is asked for.
// Empty for a folder, or an image that could not be read.
struct DrivePlace {
    char letter = 'C';
    std::string host_place;
    std::string volume = {};
    bool operator==(const DrivePlace&) const = default;
};

// One drive under the same letter or another: the same volume where both
// know theirs, else the same host place.
bool same_drive(const DrivePlace& a, const DrivePlace& b);

struct RunEntry {
    std::int64_t time = 0;  // seconds since the epoch
    std::vector<DrivePlace> drives;
};

inline constexpr std::string_view record_header = "zuz-install undo record 5\n";

std::string encode_run(const RunEntry& run);
// The entry of `change` appended to `out`, its old bytes (from old_bytes)
// copied once.
void append_change(std::string& out, const PlannedChange& change);

// Writes the entry of `change` through `write`, a piece at a time, its old
// bytes streamed from change.read_old where old_bytes does not hold them.
// `write` answers 0 or a negated errno.
enum class StreamResult { written, write_failed, old_bytes_unreadable };
StreamResult stream_change(const PlannedChange& change, const std::function<int(std::string_view)>& write,
                           int& write_error);

// The end mark of a record whose bytes so far have `digest`.
std::string encode_end(const Digest& digest);

// A whole record as read back: the run and every whole change entry.
struct ReadRecord {
    RunEntry run;
    std::vector<PlannedChange> changes;
    bool finished = false;  // the end mark stands: the run ended
};

// What reading a record's text found. A record is `sound` (a torn last
// entry of a run that did not end included), or `empty` (torn within its
// run entry: the run made no change), or it cannot be used: `reason` then
// says why in a few words ("entry 3 is damaged"), and `run` holds the run
// entry where that could still be read.
struct DecodedRecord {
    enum class State { sound, empty, other_version, damaged };
    State state = State::damaged;
    ReadRecord record;
    bool run_known = false;
    std::string reason;
};

DecodedRecord decode_record(std::string_view text);
// The run entry at the head of a record's text, where it is whole.
std::optional<RunEntry> decode_run_of(std::string_view text);

// The note of the runs whose records were pruned before they were undone:
// a header line, then a run entry for each (with the drives it changed).
inline constexpr std::string_view pruned_header = "zuz-install pruned runs 1\n";
// Its whole entries; none when it is no such note.
std::vector<RunEntry> decode_pruned(std::string_view text);

}  // namespace zuz::platform::record
