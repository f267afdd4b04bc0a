// The undo record's file format. A record is one run's: a header line, the
// run's entry (its time and drives), then one entry for each change in the
// order the changes were made, each entry appended and synced before its
// change is made, and, when the run ends, the end mark:
//
//     zuz-install undo record 6\n
//     run 41\n<payload>\n<32 hex digits: the entry's digest>\n
//     change 120\n<payload>\n<...>\n
//     end 35\n32:<the digest of the record's lines>\n<...>\n
//
// The digest follows the payload, so that an entry can be written as its
// old bytes are read, a block at a time, without holding them whole.
//
// A payload is a row of fields, each its length in decimal, a colon and its
// bytes ("4:C:\\X"), so any bytes (a file's old content) fit. A change's
// fields: its path, the kind before, whether old bytes are kept ("1"; "2"
// where the old file itself is kept in the records' folder, whose name
// then stands for the bytes), those bytes and their digest, the kind after, the digest of the file it
// leaves, whether the bytes it leaves are kept (a start-up file's) and
// those bytes, and the time the file's content last changed before it
// ("seconds.nanoseconds", empty when there was no file) and the host's
// name for that file.
//
// Every byte is digested once. An entry's digest is that of its payload
// with the bytes of its two contents (the old bytes, the bytes left) left
// out: their own digests, which it covers, stand for them. The end mark's
// digest is that of every line of the record outside the payloads (the
// header, and each entry's first line and digest line), which the entries'
// digests vouch for in turn. So the small fields of every record can be
// read and checked without reading the contents, which only an undo of
// the run reads.
//
// Only a run that did not end (a crash, a kill) leaves a record without its
// end mark, and only the last entry of such a record may be torn: cut
// short, or of its full size but with bytes that never reached the disk.
// Every other entry that does not match its digest is damage, and so is
// any line of a finished record that does not match the end mark's digest:
// such a record is told as damaged, never acted on in part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

inline constexpr std::string_view record_header = "zuz-install undo record 6\n";

std::string encode_run(const RunEntry& run);
// The entry of `change` appended to `out`, its old bytes (from old_bytes)
// copied once.
void append_change(std::string& out, const PlannedChange& change);

class RecordLines;
// Writes the entry of `change` through `write`, a piece at a time, its old
// bytes streamed from change.read_old where old_bytes does not hold them,
// and adds its lines to `lines`. `write` answers 0 or a negated errno.
enum class StreamResult { written, write_failed, old_bytes_unreadable };
// With `kept_file`, the old file is kept under that name in the records'
// folder: the entry names it, and the old bytes are only read for their
// digest.
StreamResult stream_change(const PlannedChange& change, const std::function<int(std::string_view)>& write,
                           int& write_error, RecordLines& lines, const std::string* kept_file = nullptr);

// The digest of a record's lines outside its payloads, taken as it is
// written: what its end mark vouches for.
class RecordLines {
public:
    // Takes a line of the record: its header, or an entry's first line or
    // digest line.
    void add(std::string_view line) { m_hash.add(line); }
    // Takes the lines of an entry, `text` whole as written.
    void add_entry(std::string_view text);
    Digest finish() const { return m_hash.finish(); }

private:
    ContentHash m_hash;
};

// The end mark of a record whose lines so far have `lines`.
std::string encode_end(const RecordLines& lines);
// The end mark of the record `text` (its header and whole entries).
std::string end_mark_of(std::string_view text);

// Where a content of a change entry stands: in its record, at an offset
// and of a size; or, for old bytes kept as the file they were (`file`, a
// name in the records' folder), that whole file, unless an undo of the run
// has given that file back to its place already (`given_back`).
struct StoredBytes {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string file = {};
    bool given_back = false;
};

// A change entry as read, beside its change: where its contents stand,
// whether or not they were read, and the digest of its old bytes.
struct StoredChange {
    std::optional<StoredBytes> old_bytes;  // where old bytes are kept
    std::optional<Digest> old_digest;      // and their digest
    std::optional<StoredBytes> new_bytes;  // where the bytes left are kept
};

// A whole record as read back: the run and every whole change entry.
struct ReadRecord {
    RunEntry run;
    std::vector<PlannedChange> changes;
    std::vector<StoredChange> stored;  // one for each change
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

// What a decoding does with the contents of change entries (the old bytes
// and the bytes left): `load` reads and checks them and puts them in the
// changes; `check` reads them only to check them against their digests;
// `skip` passes over them, so that a record of any size is read in the
// time of its small fields (a content damaged is then not seen).
enum class Contents { load, check, skip };

// Reads `out.size()` bytes of a record from `offset` on, fewer only at its
// end; answers the count or a negated errno.
using RecordReader = std::function<std::int64_t(std::uint64_t offset, std::span<char> out)>;

// Decodes a record of `size` bytes read through `read`, holding no more
// of it than a block and its small fields. A read that fails stops the
// decoding: `read_error` then holds its negated errno.
DecodedRecord decode_record(const RecordReader& read, std::uint64_t size, Contents contents,
                            int* read_error = nullptr);
DecodedRecord decode_record(std::string_view text, Contents contents = Contents::load);
// The run entry at the head of a record's text, where it is whole.
std::optional<RunEntry> decode_run_of(std::string_view text);

// The note of the runs whose records were pruned before they were undone:
// a header line, then a run entry for each (with the drives it changed).
// A note of the first version is read too: its entries' digests are of an
// older kind, so they are taken as they stand.
inline constexpr std::string_view pruned_header = "zuz-install pruned runs 2\n";
// Its whole entries; none when it is no such note.
std::vector<RunEntry> decode_pruned(std::string_view text);

}  // namespace zuz::platform::record
