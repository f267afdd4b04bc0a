// The undo record's file format. A record is one run's: a header line, the
// run's entry (its time and drives), then one entry for each change in the
// order the changes were made, each entry appended and synced before its
// change is made:
//
//     zuz-install undo record 3\n
//     run 41\n<payload>\n<64 hex digits: the digest of the payload>\n
//     change 120\n<payload>\n<...>\n
//
// The digest follows the payload, so that an entry can be written as its
// old bytes are read, a block at a time, without holding them whole.
//
// A payload is a row of fields, each its length in decimal, a colon and its
// bytes ("4:C:\\X"), so any bytes (a file's old content) fit. An entry cut
// short by a crash, or damaged, ends the record: everything before it is
// whole, and nothing after it was ever acted on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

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

inline constexpr std::string_view record_header = "zuz-install undo record 3\n";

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

// A whole record as read back: the run and every whole change entry.
struct ReadRecord {
    RunEntry run;
    std::vector<PlannedChange> changes;
};

// Nothing when the text is no record (no header, no run entry).
std::optional<ReadRecord> decode_record(std::string_view text);

}  // namespace zuz::platform::record
