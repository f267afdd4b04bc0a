/*
 * Turns runs and their changes into the text of undo records and back. An entry is a first line
 * with kind and payload size, fields written as "size:bytes", a line feed and a digest line;
 * write_entry and stream_change write that shape through an EntryWriter, and take_entry reads it
 * through a Cursor that fetches blocks from a RecordReader. Writer and reader share the field
 * order and is_content, so a change to either must suit both. decode_record goes from header to
 * end mark, then run entry and changes, and adds lines to a RecordLines in the order they were
 * written, since the end mark is a digest over them.
 */
#include "platform/record/record_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace zuz::platform::record {

namespace {

// These words are written into entries and compared when they are read, so another spelling would
// make existing records unreadable.
constexpr std::string_view run_kind = "run";
constexpr std::string_view change_kind = "change";
constexpr std::string_view end_kind = "end";
constexpr std::string_view header_start = "zuz-install undo record ";
// No payload of a record comes near this; a length beyond it is damage.
constexpr std::uint64_t largest_payload = std::uint64_t{1} << 40;
// Nor does a field other than a content (a path, a time, a digest).
constexpr std::uint64_t largest_small_field = std::uint64_t{1} << 20;
// An entry's first line, "change 120": a kind and a size.
constexpr std::size_t longest_first_line = 40;
// The digest's text and its line feed. The line feed between payload and digest is not in it, so
// take_entry adds 1 where it needs both.
constexpr std::size_t digest_line = digest_text_size + 1;

// A change entry's fields, in their order.
enum ChangeField : std::size_t {
    // The values index the fields as they stand in the file. has_old_field must precede
    // old_bytes_field, and new_digest_field must precede new_bytes_field, because is_content looks
    // back at them while an entry is still being read. The old digest follows the old bytes, so
    // stream_change can work it out while those bytes pass; the new digest has to be known
    // beforehand.
    path_field,
    before_field,
    has_old_field,
    old_bytes_field,
    old_digest_field,
    after_field,
    new_digest_field,
    has_new_field,
    new_bytes_field,
    old_time_field,
    old_name_field,
    change_fields
};

// Old bytes kept as the old file itself, beside the record.
constexpr std::string_view kept_old = "2";

// Whether a field of an entry is a content that its own digest vouches
// for, given the fields before it: the old bytes, and the bytes left where
// the digest of the file left is given (else the entry's digest covers
// them).
template <typename Field>
bool is_content(std::string_view kind, std::size_t field, std::span<const Field> before)
{
    // Run and end entries hold no content, so their digest covers their whole payload.
    if (kind != change_kind)
        return false;
    // With the flag "2" this field holds the name of the kept file and no bytes, so the entry's
    // digest has to cover it.
    if (field == old_bytes_field)
        return before[has_old_field] != kept_old;
    return field == new_bytes_field && !before[new_digest_field].empty();
}

// A field of 3 bytes "C:A" becomes "3:C:A". The size tells where a field ends, so colons, line
// feeds and zero bytes in it need no escape.
std::string size_prefix(std::size_t size) { return std::to_string(size) + ':'; }

// Writes an entry a piece at a time: its small pieces gathered, a content
// written straight from where it is.
class EntryWriter {
public:
    // The writer holds a reference to `write`, so the function object must outlive it; a temporary
    // passed here would be gone before the first put.
    explicit EntryWriter(const std::function<int(std::string_view)>& write) : m_write(write) {}
    int put(std::string_view piece)
    {
        // A gathered piece returns 0 before it has been written. Its write error shows only at a
        // later large piece or at flush(), so an entry is not done until flush() has succeeded.
        if (piece.size() < 64 * 1024) {
            m_pending += piece;
            return 0;
        }
        // What was gathered goes out first, or the large piece would land before the bytes that
        // precede it in the entry.
        if (const int result = flush(); result < 0)
            return result;
        return m_write(piece);
    }
    int flush()
    {
        if (m_pending.empty())
            return 0;
        const int result = m_write(m_pending);
        // The gathered bytes are dropped even when the write failed, so flush() cannot be called
        // again to retry them; callers stop at the first negative result.
        m_pending.clear();
        return result;
    }

private:
    const std::function<int(std::string_view)>& m_write;
    std::string m_pending;
};

// The entry of `kind` whose payload is `fields`, through `out`: the
// entry's digest covers every field but a content's bytes. The entry's
// lines outside its payload go to `lines` when it is given.
int write_entry(EntryWriter& out, std::string_view kind, std::span<const std::string_view> fields,
                RecordLines* lines)
{
    // The first line carries the payload's size, so the sizes are summed before anything is
    // written. Fields "ab" and "" give "2:ab0:", a payload of 6 bytes.
    std::uint64_t payload_size = 0;
    for (const std::string_view field : fields)
        payload_size += size_prefix(field.size()).size() + field.size();
    const std::string first = std::string(kind) + ' ' + std::to_string(payload_size) + '\n';
    if (const int result = out.put(first); result < 0)
        return result;
    ContentHash hash;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string prefix = size_prefix(fields[i].size());
        // The prefix is hashed for contents too, so the entry's digest fixes a content's length
        // even where it leaves its bytes to their own digest.
        hash.add(prefix);
        if (!is_content(kind, i, fields))
            hash.add(fields[i]);
        if (const int result = out.put(prefix); result < 0)
            return result;
        if (const int result = out.put(fields[i]); result < 0)
            return result;
    }
    const std::string last = digest_text(hash.finish()) + '\n';
    if (lines) {
        lines->add(first);
        lines->add(last);
    }
    // The line feed before the digest is neither counted in the payload's size nor hashed;
    // take_entry checks it by itself.
    if (const int result = out.put("\n" + last); result < 0)
        return result;
    return out.flush();
}

std::string entry_text(std::string_view kind, std::span<const std::string_view> fields, RecordLines* lines = nullptr)
{
    std::string text;
    // This is a named object because EntryWriter keeps a reference to it. It cannot return an
    // error, so the result of write_entry is not looked at.
    const std::function<int(std::string_view)> append = [&text](std::string_view piece) {
        text += piece;
        return 0;
    };
    EntryWriter writer(append);
    write_entry(writer, kind, fields, lines);
    return text;
}

std::string_view kind_name(EntryKind kind)
{
    switch (kind) {
    case EntryKind::none: return "none";
    case EntryKind::file: return "file";
    case EntryKind::directory: return "directory";
    }
    return "none";
}

std::optional<EntryKind> kind_of(std::string_view name)
{
    // The names come from kind_name, so reading cannot drift from writing; an unknown name gives
    // nullopt, which decode_change takes as damage.
    for (const EntryKind kind : {EntryKind::none, EntryKind::file, EntryKind::directory})
        if (kind_name(kind) == name)
            return kind;
    return std::nullopt;
}

// Reads a decimal number that must fill the whole text: "120" gives 120, while "", "12a", "-1" and
// a value too large for an unsigned Number give nullopt.
template <typename Number = std::size_t>
std::optional<Number> number(std::string_view text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// A file's time as "seconds.nanoseconds", empty where it is not known.
std::string time_field(const std::optional<timespec>& time)
{
    if (!time)
        return {};
    // Seconds before 1970 are written as 0, since time_of reads no sign. The part after the dot is
    // a count and no decimal fraction: 5 seconds and 70 nanoseconds give "5.70", which reads back
    // as 70 nanoseconds.
    return std::to_string(time->tv_sec < 0 ? 0 : time->tv_sec) + '.' + std::to_string(time->tv_nsec);
}

// The outer optional is empty when the text is malformed, the inner one when it is well formed but
// the time was not known. Callers must test the outer one first.
std::optional<std::optional<timespec>> time_of(std::string_view text)
{
    if (text.empty())
        return std::optional<timespec>();
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::size_t> seconds = number(text.substr(0, dot));
    const std::optional<std::size_t> nanoseconds = number(text.substr(dot + 1));
    // The nanoseconds must make a valid timespec, and the seconds must fit time_t before the cast
    // below, which could otherwise change their value.
    if (!seconds || !nanoseconds || *nanoseconds >= 1000000000 ||
        *seconds > static_cast<std::size_t>(std::numeric_limits<std::time_t>::max()))
        return std::nullopt;
    return std::optional<timespec>(timespec{static_cast<std::time_t>(*seconds), static_cast<long>(*nanoseconds)});
}

std::optional<Digest> digest_from_text(std::string_view text)
{
    if (text.size() != digest_text_size)
        return std::nullopt;
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        unsigned value = 0;
        // Each byte is two hexadecimal digits. The test of `end` refuses a pair such as "4x",
        // where from_chars stops after the first digit without an error.
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        if (error != std::errc() || end != text.data() + 2 * i + 2)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(value);
    }
    return digest;
}

// Reads a record forward from an offset, a block at a time, up to `end`.
class Cursor {
public:
    // `read` and `error` are held by reference and must outlive the cursor. `at` must not be
    // beyond `end`, or left() would wrap round to a huge count.
    Cursor(const RecordReader& read, std::uint64_t end, std::uint64_t at, int& error, std::size_t block = 64 * 1024)
        : m_read(read), m_end(end), m_at(at), m_error(error), m_block(block)
    {
    }

    std::uint64_t at() const { return m_at; }
    std::uint64_t left() const { return m_end - m_at; }

    // The next `count` bytes, each view good until the next call.
    template <typename Take>
    bool take(std::uint64_t count, const Take& take)
    {
        // A count beyond the end is refused before anything is taken. A read that fails further on
        // is different: earlier pieces have then been handed out already, so a false result means
        // that what was gathered must be dropped.
        if (count > left())
            return false;
        while (count > 0) {
            if (m_buffered == 0 && !fill())
                return false;
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_buffered));
            take(std::string_view(m_buffer.get() + m_start, piece));
            advance(piece);
            count -= piece;
        }
        return true;
    }
    bool append(std::uint64_t count, std::string& out)
    {
        return take(count, [&out](std::string_view piece) { out += piece; });
    }
    bool skip(std::uint64_t count)
    {
        if (count > left())
            return false;
        // Within the buffer this only advances. Beyond it the position moves, the buffer is
        // dropped and the next fill() reads from the new offset: with 100 bytes buffered, a skip
        // of 300 reads nothing. Skipping a content therefore cannot notice that its bytes are
        // unreadable.
        if (count <= m_buffered) {
            advance(static_cast<std::size_t>(count));
        } else {
            m_at += count;
            m_buffered = 0;
        }
        return true;
    }
    // The bytes up to the next line feed (taken, and not given), when one
    // comes within `most` bytes.
    bool line(std::string& out, std::size_t most)
    {
        out.clear();
        while (out.size() <= most) {
            if (m_buffered == 0 && !fill())
                return false;
            const char* start = m_buffer.get() + m_start;
            // One byte more than `most` is looked at, so that the line feed after a line of
            // exactly `most` bytes is found. With `most` 40, a feed at index 40 is accepted;
            // without one, `out` reaches 41 bytes and the loop ends.
            const std::size_t look = std::min(m_buffered, most + 1 - out.size());
            if (const void* feed = std::memchr(start, '\n', look)) {
                const std::size_t count = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
                out.append(start, count);
                advance(count + 1);
                return true;
            }
            out.append(start, look);
            advance(look);
        }
        return false;
    }
    // Goes to the byte after the next line feed; the bytes that follow it,
    // as many as are buffered, in `ahead`.
    bool next_line(std::string_view& ahead)
    {
        for (;;) {
            if (m_buffered == 0 && !fill())
                return false;
            const char* start = m_buffer.get() + m_start;
            if (const void* feed = std::memchr(start, '\n', m_buffered)) {
                advance(static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1);
                // `ahead` may be cut short, or be empty, when the line feed is near the end of the
                // block. The caller has to allow for a partial view.
                ahead = std::string_view(m_buffer.get() + m_start, m_buffered);
                return true;
            }
            advance(m_buffered);
        }
    }

private:
    bool fill()
    {
        // The error is shared and stays set: after one failed read, no cursor using the same
        // variable reads again. Callers can therefore check it once after several steps.
        if (m_error < 0 || m_at >= m_end)
            return false;
        // The buffer is made at the first read, so a cursor that is never read from allocates
        // nothing.
        if (!m_buffer)
            m_buffer = std::make_unique_for_overwrite<char[]>(m_block);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_block, m_end - m_at));
        const std::int64_t count = m_read(m_at, std::span<char>(m_buffer.get(), want));
        if (count < 0)
            m_error = static_cast<int>(count);
        // A count of 0 means that the record ended before its stated size. That sets no error, so
        // it is told as a torn or damaged entry and not as a failed read.
        if (count <= 0)
            return false;
        m_start = 0;
        m_buffered = static_cast<std::size_t>(count);
        return true;
    }
    // The three move together, so m_at is the offset in the record of the byte at m_start. `count`
    // must not exceed m_buffered.
    void advance(std::size_t count)
    {
        m_start += count;
        m_buffered -= count;
        m_at += count;
    }

    const RecordReader& m_read;
    std::uint64_t m_end;
    std::uint64_t m_at;
    int& m_error;
    std::size_t m_block;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_start = 0;
    std::size_t m_buffered = 0;
};

// An entry as read: its kind, its fields (a content's bytes only when
// loaded), where its contents stand, and its lines outside the payload.
struct Entry {
    std::string kind;
    std::vector<std::string> fields;
    // The old bytes are at index 0, the new bytes at 1. An element stays at its default when the
    // entry has no such content, or when the new bytes have no digest of their own.
    std::array<StoredBytes, 2> contents{};
    std::string first_line;
    // With DigestCheck::checked this ends in its line feed, as RecordLines needs it; with
    // DigestCheck::any it has none. Only digests of checked entries are added to the lines of a
    // record.
    std::string digest;
};
// `none` means that the cursor already stood at its end. `bad` also covers a failed read, so a
// caller that must tell the two apart looks at the cursor's error first. After `bad` the cursor
// may stand anywhere in the entry.
enum class Taken { whole, none, bad };

// How an entry's digest is taken: `checked` against its payload, or
// `any`, a line of hexadecimal digits (another version's entry, read only
// to learn its run).
enum class DigestCheck { checked, any };

// A field's size, from its "size:" prefix.
bool take_size(Cursor& cursor, std::uint64_t payload_end, std::uint64_t& size, std::string& prefix)
{
    prefix.clear();
    for (;;) {
        std::string digit;
        if (cursor.at() >= payload_end || !cursor.append(1, digit))
            return false;
        prefix += digit;
        if (digit == ":")
            break;
        // The largest 64-bit number has 20 digits, so 20 digits and a colon pass and a 21st digit
        // is refused. This keeps damage from gathering digits without end.
        if (prefix.size() > 20)
            return false;
    }
    const auto value = number<std::uint64_t>(std::string_view(prefix).substr(0, prefix.size() - 1));
    // A field may not reach past its payload. This keeps cursor.at() at or below payload_end, on
    // which the subtraction here and the loop in take_entry rely.
    if (!value || *value > payload_end - cursor.at())
        return false;
    size = *value;
    return true;
}

Taken take_entry(Cursor& cursor, Contents contents, Entry& entry, DigestCheck check = DigestCheck::checked)
{
    if (cursor.left() == 0)
        return Taken::none;
    std::string line;
    if (!cursor.line(line, longest_first_line))
        return Taken::bad;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
        return Taken::bad;
    const auto size = number<std::uint64_t>(std::string_view(line).substr(space + 1));
    // The bound on the size comes first, so that the sum cannot overflow. The sum asks for the
    // payload, its line feed and the digest line to be there, so an entry cut short by a crash is
    // found before its payload is read.
    if (!size || *size > largest_payload || *size + 1 + digest_line > cursor.left())
        return Taken::bad;
    // The whole entry is replaced, because callers pass the same object again and fields of the
    // entry before must not remain.
    entry = Entry{line.substr(0, space), {}, {}, line + '\n', {}};
    const std::uint64_t payload_end = cursor.at() + *size;
    ContentHash hash;
    std::array<ContentHash, 2> content_hashes;
    std::string prefix;
    while (cursor.at() < payload_end) {
        const std::size_t index = entry.fields.size();
        std::uint64_t field_size = 0;
        if (!take_size(cursor, payload_end, field_size, prefix))
            return Taken::bad;
        hash.add(prefix);
        // The field is added empty before is_content is asked, so the span already includes it;
        // is_content looks only at fields before it. The reference holds until the next
        // emplace_back.
        std::string& field = entry.fields.emplace_back();
        if (is_content(entry.kind, index, std::span<const std::string>(entry.fields))) {
            const std::size_t which = index == old_bytes_field ? 0 : 1;
            // The offset is noted before the bytes are taken, so that they can be read from the
            // record later without being loaded now.
            entry.contents[which] = {cursor.at(), field_size};
            const bool read =
                contents == Contents::load  ? cursor.append(field_size, field)
                : contents == Contents::check ? cursor.take(field_size,
                                                            [&](std::string_view piece) {
                                                                content_hashes[which].add(piece);
                                                            })
                                              : cursor.skip(field_size);
            if (!read)
                return Taken::bad;
            if (contents == Contents::load)
                content_hashes[which].add(field);
            // A content's bytes stay out of the entry's hash, just as the writer leaves them out;
            // its prefix was added above.
            continue;
        }
        // The limit keeps a damaged size from loading a huge field into memory. The new bytes are
        // exempt: without a digest of their own they come through here, are read whole whatever
        // `contents` says, and may be large.
        if ((field_size > largest_small_field && index != new_bytes_field) || !cursor.append(field_size, field))
            return Taken::bad;
        hash.add(field);
    }
    std::string rest;
    if (check == DigestCheck::any) {
        // The digest is only required to look like one: at least one and at most 80 lower-case
        // hexadecimal digits. It is not compared, since another version may have computed it
        // differently.
        if (!cursor.append(1, rest) || rest != "\n" || !cursor.line(entry.digest, 2 * longest_first_line) ||
            entry.digest.empty() || entry.digest.find_first_not_of("0123456789abcdef") != std::string::npos)
            return Taken::bad;
        return Taken::whole;
    }
    // `rest` is the line feed after the payload, the digest and its line feed, taken in one piece
    // and compared as text.
    if (!cursor.append(1 + digest_line, rest) || rest[0] != '\n' || rest.back() != '\n' ||
        std::string_view(rest).substr(1, digest_text_size) != digest_text(hash.finish()))
        return Taken::bad;
    entry.digest = rest.substr(1);
    // A content is whole when it matches its digest, which the entry's
    // digest vouches for.
    if (entry.kind == change_kind && contents != Contents::skip && entry.fields.size() == change_fields) {
        // Only the flag "1" is checked here: with "2" the bytes are in a file beside the record
        // and this function does not see them. With Contents::skip neither digest is tested, as no
        // content was read.
        if (entry.fields[has_old_field] == "1" &&
            entry.fields[old_digest_field] != digest_text(content_hashes[0].finish()))
            return Taken::bad;
        if (entry.fields[has_new_field] == "1" && !entry.fields[new_digest_field].empty() &&
            entry.fields[new_digest_field] != digest_text(content_hashes[1].finish()))
            return Taken::bad;
    }
    return Taken::whole;
}

// Whether a whole entry starts at any line of the record from `at` on,
// after its first byte: then a bad entry at `at` was not the last one
// written, and so no entry torn by a crash but damage.
bool whole_entry_follows(const RecordReader& read, std::uint64_t end, std::uint64_t at, int& error)
{
    // The scan tries each line start, including lines inside payloads, because a bad entry's
    // stated size cannot tell where the next entry begins.
    Cursor scan(read, end, at, error);
    std::string_view ahead;
    while (scan.next_line(ahead)) {
        // Only a line that starts as an entry's first line may be one.
        const auto may_start = [ahead](std::string_view kind) {
            const std::string start = std::string(kind) + ' ';
            // Only as much as is buffered can be compared. With "cha" left in the block a change
            // entry is still possible; an empty view matches each kind. That may cost a needless
            // try but does not miss an entry.
            const std::size_t common = std::min(ahead.size(), start.size());
            return ahead.substr(0, common) == std::string_view(start).substr(0, common);
        };
        if (!may_start(run_kind) && !may_start(change_kind) && !may_start(end_kind))
            continue;
        // A second cursor tries the entry, so that a failed try leaves the scan where it was. Its
        // blocks are small because it may give up after one line.
        Cursor candidate(read, end, scan.at(), error, 4096);
        Entry entry;
        if (take_entry(candidate, Contents::skip, entry) == Taken::whole)
            return true;
    }
    return false;
}

std::optional<RunEntry> decode_run(const std::vector<std::string>& fields)
{
    RunEntry run;
    const std::optional<std::size_t> seconds = fields.empty() ? std::nullopt : number(fields[0]);
    // A run has its time and then three fields for each drive, so 1, 4 or 7 fields are right: 7 %
    // 3 is 1, for two drives. With this check fields[i + 2] below stays within the vector.
    if (!seconds || fields.size() % 3 != 1)
        return std::nullopt;
    run.time = static_cast<std::int64_t>(*seconds);
    for (std::size_t i = 1; i < fields.size(); i += 3) {
        if (fields[i].size() != 1)
            return std::nullopt;
        run.drives.push_back({fields[i][0], fields[i + 1], fields[i + 2]});
    }
    return run;
}

// Gives nullopt for an entry that is whole but makes no sense, which decode_record reports as
// damage. Loaded bytes are moved out of `entry`, so it must not be decoded twice.
std::optional<PlannedChange> decode_change(Entry& entry, Contents contents, StoredChange& stored)
{
    std::vector<std::string>& fields = entry.fields;
    if (fields.size() != change_fields)
        return std::nullopt;
    const std::optional<std::optional<timespec>> time = time_of(fields[old_time_field]);
    if (!time)
        return std::nullopt;
    PlannedChange change;
    change.path = fields[path_field];
    const auto before_kind = kind_of(fields[before_field]);
    const auto after_kind = kind_of(fields[after_field]);
    const std::string& has_old = fields[has_old_field];
    const std::string& has_new = fields[has_new_field];
    // The flags must be exactly one of the known texts; anything else refuses the entry and is not
    // read as "no bytes".
    if (!before_kind || !after_kind || (has_old != "0" && has_old != "1" && has_old != kept_old) ||
        (has_new != "0" && has_new != "1"))
        return std::nullopt;
    change.before = *before_kind;
    change.after = *after_kind;
    change.old_time = *time;
    change.old_name = fields[old_name_field];
    stored = StoredChange{};
    if (has_old == kept_old) {
        // The name is that of a file beside the record, so an empty one or one with a slash in it
        // is refused.
        if (fields[old_bytes_field].empty() || fields[old_bytes_field].find('/') != std::string::npos)
            return std::nullopt;
        // Offset and size stay 0, as the record itself holds none of these bytes; the name tells
        // where they are.
        stored.old_bytes = StoredBytes{0, 0, fields[old_bytes_field]};
        stored.old_digest = digest_from_text(fields[old_digest_field]);
        if (!stored.old_digest)
            return std::nullopt;
    }
    if (has_old == "1") {
        stored.old_bytes = entry.contents[0];
        stored.old_digest = digest_from_text(fields[old_digest_field]);
        if (!stored.old_digest)
            return std::nullopt;
        change.old_size = stored.old_bytes->size;
        // Unless they were loaded, change.old_bytes stays unset, and the bytes can be found
        // through the offset and size in `stored`.
        if (contents == Contents::load)
            change.old_bytes = std::move(fields[old_bytes_field]);
    }
    if (!fields[new_digest_field].empty()) {
        change.new_digest = digest_from_text(fields[new_digest_field]);
        if (!change.new_digest)
            return std::nullopt;
    }
    if (has_new == "1") {
        // Where the new digest is empty, take_entry did not note a place for these bytes, so this
        // is a default value and change.new_bytes has to carry them.
        stored.new_bytes = entry.contents[1];
        // Bytes the entry's digest covers were read in any case.
        if (contents == Contents::load || !change.new_digest)
            change.new_bytes = std::move(fields[new_bytes_field]);
    }
    return change;
}

RecordReader text_reader(std::string_view text)
{
    // The lambda holds a view and no copy, so the text must outlive the reader. An offset at or
    // past the end gives 0, which a cursor takes as the end.
    return [text](std::uint64_t offset, std::span<char> out) -> std::int64_t {
        if (offset >= text.size())
            return 0;
        const std::size_t count = std::min<std::size_t>(out.size(), text.size() - offset);
        std::memcpy(out.data(), text.data() + offset, count);
        return static_cast<std::int64_t>(count);
    };
}

std::string end_entry(const Digest& digest)
{
    const std::string text = digest_text(digest);
    const std::array<std::string_view, 1> fields{text};
    return entry_text(end_kind, fields);
}

}  // namespace

bool same_drive(const DrivePlace& a, const DrivePlace& b)
{
    // Volumes decide only when both are known. If either is empty, the host places are compared,
    // even if the other drive's volume is known.
    if (!a.volume.empty() && !b.volume.empty())
        return a.volume == b.volume;
    return a.host_place == b.host_place;
}

void RecordLines::add_entry(std::string_view text)
{
    // `text` must be one whole entry: its first line and its last digest_line bytes are taken.
    // Without a line feed, npos + 1 is 0 and the first piece is empty.
    add(text.substr(0, text.find('\n') + 1));
    add(text.substr(text.size() - std::min(text.size(), digest_line)));
}

// A run at time 100 with no drives has the payload "3:100" and so the first line "run 5". A time
// below 0 is written as 0, since decode_run reads no sign.
std::string encode_run(const RunEntry& run)
{
    std::vector<std::string> fields{std::to_string(run.time < 0 ? 0 : run.time)};
    for (const DrivePlace& drive : run.drives) {
        fields.emplace_back(1, drive.letter);
        fields.push_back(drive.host_place);
        fields.push_back(drive.volume);
    }
    // The views are made once the vector has stopped growing; growth would move the strings and
    // leave the views dangling.
    const std::vector<std::string_view> views(fields.begin(), fields.end());
    return entry_text(run_kind, views);
}

namespace {

// A change entry's fields, its old bytes as `old_bytes`: `digests` holds
// what the digest fields point into.
std::array<std::string_view, change_fields> change_fields_of(const PlannedChange& change, std::string_view old_bytes,
                                                              const std::optional<Digest>& old_digest,
                                                              std::array<std::string, 3>& texts)
{
    // The result points into `texts` and `change`, so both must outlive it. Whoever assigns to an
    // element of `texts` later must set the view of it again.
    texts[0] = old_digest ? digest_text(*old_digest) : std::string();
    texts[1] = change.new_digest ? digest_text(*change.new_digest) : std::string();
    texts[2] = time_field(change.old_time);
    // The order must be that of ChangeField. The flag for old bytes follows from the digest alone,
    // so a caller that has old bytes must pass one, even if it is not final yet.
    return {change.path,
            kind_name(change.before),
            old_digest ? "1" : "0",
            old_bytes,
            texts[0],
            kind_name(change.after),
            texts[1],
            change.new_bytes ? "1" : "0",
            change.new_bytes ? std::string_view(*change.new_bytes) : std::string_view(),
            texts[2],
            change.old_name};
}

}  // namespace

// Writes only bytes that the change already holds: read_old and read_new are not called, and a
// change that has only those is written with the flag "0". stream_change handles them.
void append_change(std::string& out, const PlannedChange& change)
{
    std::array<std::string, 3> texts;
    const std::optional<Digest> old_digest =
        change.old_bytes ? std::optional(digest_of(*change.old_bytes)) : std::nullopt;
    const auto fields =
        change_fields_of(change, change.old_bytes ? std::string_view(*change.old_bytes) : "", old_digest, texts);
    out += entry_text(change_kind, fields);
}

StreamResult stream_change(const PlannedChange& change, const std::function<int(std::string_view)>& write,
                           int& write_error, RecordLines& lines, const std::string* kept_file)
{
    EntryWriter out(write);
    std::array<std::string, 3> texts;
    // The old bytes: kept as the old file itself (only digested here),
    // held, streamed into the entry as they are read, or none.
    const bool kept = kept_file && change.read_old && !change.old_bytes;
    const bool old_streamed = !kept && change.read_old && !change.old_bytes;
    std::optional<Digest> old_digest;
    if (kept) {
        ContentHash old_hash;
        std::uint64_t streamed = 0;
        const DosError read = change.read_old([&](std::string_view block) {
            streamed += block.size();
            old_hash.add(block);
            // Reading stops once the file gives more than the expected size. Together with the
            // test below this refuses a file that grew or shrank, before anything of the entry has
            // been written.
            return streamed <= change.old_size;
        });
        if (read != DosError::none || streamed != change.old_size)
            return StreamResult::old_bytes_unreadable;
        old_digest = old_hash.finish();
    } else if (change.old_bytes) {
        old_digest = digest_of(*change.old_bytes);
    } else if (old_streamed) {
        old_digest = Digest{};  // its place, filled once the bytes are read
    }
    // Bytes the change already holds are preferred over reading them again.
    const bool new_streamed = change.read_new && !change.new_bytes;
    auto fields = change_fields_of(change,
                                   kept             ? std::string_view(*kept_file)
                                   : change.old_bytes ? std::string_view(*change.old_bytes)
                                                      : std::string_view(),
                                   old_digest, texts);
    // change_fields_of wrote "1" because there is a digest. The flag must be "2" before is_content
    // is asked, or the kept file's name would be left out of the entry's digest.
    if (kept)
        fields[has_old_field] = kept_old;
    if (new_streamed)
        fields[has_new_field] = "1";
    // A streamed content is still empty in `fields`, so its promised size is used. For old_size
    // 100000 the field counts 7 bytes of prefix and 100000 bytes, 100007 in all.
    const auto size_of = [&](std::size_t field) -> std::uint64_t {
        if (field == old_bytes_field && old_streamed)
            return change.old_size;
        if (field == new_bytes_field && new_streamed)
            return change.new_size;
        return fields[field].size();
    };
    std::uint64_t payload_size = 0;
    for (std::size_t i = 0; i < fields.size(); ++i)
        payload_size += size_prefix(static_cast<std::size_t>(size_of(i))).size() + size_of(i);
    const std::string first = std::string(change_kind) + ' ' + std::to_string(payload_size) + '\n';
    write_error = out.put(first);
    ContentHash hash;
    // Streams a content into the entry: what `read` gives, which must be
    // `size` bytes, digested into `digest` where it is given.
    const auto stream = [&](const std::function<DosError(const PlannedChange::OldBytesTaker&)>& read,
                            std::uint64_t size, ContentHash* digest) {
        std::uint64_t streamed = 0;
        const DosError error = read([&](std::string_view block) {
            streamed += block.size();
            // A block that would pass the promised size is refused before it is put, since the
            // first line and the prefix have already fixed the size.
            if (streamed > size)
                return false;
            if (digest)
                digest->add(block);
            write_error = out.put(block);
            // A false result asks the reader to stop. write_error then tells a failed write from a
            // failed read.
            return write_error >= 0;
        });
        return error == DosError::none && streamed == size;
    };
    for (std::size_t i = 0; i < fields.size() && write_error >= 0; ++i) {
        const std::string prefix = size_prefix(static_cast<std::size_t>(size_of(i)));
        hash.add(prefix);
        write_error = out.put(prefix);
        if (write_error < 0)
            break;
        const bool content = is_content(change_kind, i, std::span<const std::string_view>(fields));
        if (i == old_bytes_field && old_streamed) {
            ContentHash old_hash;
            // Unlike for a kept file, parts of the entry may have been written when this fails;
            // what is there then lacks its digest line.
            if (!stream(change.read_old, change.old_size, &old_hash))
                return write_error < 0 ? StreamResult::write_failed : StreamResult::old_bytes_unreadable;
            // The loop comes to the old digest right after the old bytes, so the placeholder is
            // replaced in time. Both have the same length, so the payload's size stays right; the
            // view is set again because the string was assigned.
            texts[0] = digest_text(old_hash.finish());
            fields[old_digest_field] = texts[0];
            continue;
        }
        if (i == new_bytes_field && new_streamed) {
            // Bytes that no digest of their own vouches for are the entry's.
            if (!stream(change.read_new, change.new_size, content ? nullptr : &hash))
                return write_error < 0 ? StreamResult::write_failed : StreamResult::old_bytes_unreadable;
            continue;
        }
        if (!content)
            hash.add(fields[i]);
        write_error = out.put(fields[i]);
    }
    const std::string last = digest_text(hash.finish()) + '\n';
    if (write_error >= 0)
        write_error = out.put("\n" + last);
    if (write_error >= 0)
        write_error = out.flush();
    if (write_error < 0)
        return StreamResult::write_failed;
    // The lines count only once the whole entry has been flushed, so an entry that failed does not
    // enter the end mark.
    lines.add(first);
    lines.add(last);
    return StreamResult::written;
}

std::string encode_end(const RecordLines& lines)
{
    return end_entry(lines.finish());
}

// Works the end mark out from a record's text by adding the header line and then each entry's
// first line and digest line, as decode_record does. It stops at the first entry that is not
// whole.
std::string end_mark_of(std::string_view text)
{
    RecordLines lines;
    int error = 0;
    const RecordReader read = text_reader(text);
    Cursor cursor(read, text.size(), 0, error);
    std::string header;
    if (cursor.line(header, longest_first_line))
        lines.add(header + '\n');
    Entry entry;
    while (take_entry(cursor, Contents::skip, entry) == Taken::whole) {
        lines.add(entry.first_line);
        lines.add(entry.digest);
    }
    return encode_end(lines);
}

DecodedRecord decode_record(const RecordReader& read, std::uint64_t size, Contents contents, int* read_error)
{
    DecodedRecord decoded;
    using State = DecodedRecord::State;
    // The cursors below share this variable, so a failed read in one of them is seen wherever it
    // is checked.
    int error = 0;
    // What was decoded before the damage stays in the result, so the run and the earlier changes
    // may be there beside the reason.
    const auto damaged = [&decoded](std::string reason) {
        decoded.state = State::damaged;
        decoded.reason = std::move(reason);
        return decoded;
    };
    // A failed read has the same state as damage; only *read_error tells them apart. It is left
    // untouched otherwise, so the caller should set it to 0 first.
    const auto failed_read = [&]() {
        if (read_error)
            *read_error = error;
        return damaged("it could not be read");
    };
    std::string start;
    {
        Cursor head(read, size, 0, error);
        head.append(std::min<std::uint64_t>(size, 64), start);
        if (error < 0)
            return failed_read();
    }
    if (!std::string_view(start).starts_with(record_header)) {
        // A record is made and its header and run entry written in one
        // append before its run changes anything: a record cut short
        // within its header kept nothing.
        if (record_header.starts_with(start)) {
            // This includes a record of no bytes at all, as an empty text is the start of any
            // header.
            decoded.state = State::empty;
            return decoded;
        }
        const std::size_t line_end = start.find('\n');
        if (std::string_view(start).starts_with(header_start) && line_end != std::string::npos) {
            const std::string version = start.substr(header_start.size(), line_end - header_start.size());
            if (number(version) && version.size() < 10) {
                decoded.state = State::other_version;
                decoded.reason = "it was written by another version of zuz-install (record format " + version + ")";
                // Its run is told where its run entry stands as this
                // version writes one, whatever its digest (format 2 on
                // wrote it so), to tell whether it is of these drives.
                Cursor cursor(read, size, line_end + 1, error);
                Entry entry;
                if (take_entry(cursor, Contents::skip, entry, DigestCheck::any) == Taken::whole &&
                    entry.kind == run_kind)
                    if (std::optional<RunEntry> run = decode_run(entry.fields)) {
                        // The run is an extra here: where it cannot be decoded, run_known stays as
                        // it was and the state is still other_version.
                        decoded.record.run = std::move(*run);
                        decoded.run_known = true;
                    }
                if (error < 0)
                    return failed_read();
                return decoded;
            }
        }
        return damaged("its header is damaged");
    }
    // The end mark, at the very end of a finished record, vouches for every
    // line before it.
    static const std::uint64_t end_size = end_entry(Digest{}).size();
    std::uint64_t body_end = size;
    std::string claimed;
    // The header was found, so `size` is at least its length and the subtraction cannot wrap. The
    // end mark must lie wholly after the header.
    if (size - record_header.size() >= end_size) {
        Cursor tail(read, size, size - end_size, error);
        Entry mark;
        // If this is no end mark, nothing is lost: body_end stays at `size`, and the same bytes
        // are read again as part of the entries.
        if (take_entry(tail, Contents::skip, mark) == Taken::whole && mark.kind == end_kind && tail.left() == 0 &&
            mark.fields.size() == 1) {
            decoded.record.finished = true;
            claimed = mark.fields[0];
            body_end = size - end_size;
        }
        if (error < 0)
            return failed_read();
    }
    const bool finished = decoded.record.finished;
    RecordLines lines;
    lines.add(record_header);
    Cursor body(read, body_end, record_header.size(), error);
    Entry entry;
    const std::uint64_t at_run = body.at();
    // If this entry is torn, with no end mark and no whole entry after it, the run had changed
    // nothing yet and the record counts as empty. A whole entry of another kind here is damage.
    const Taken first = take_entry(body, contents, entry);
    std::optional<RunEntry> run;
    if (first == Taken::whole && entry.kind == run_kind)
        run = decode_run(entry.fields);
    if (run) {
        decoded.record.run = std::move(*run);
        decoded.run_known = true;
        lines.add(entry.first_line);
        lines.add(entry.digest);
    }
    if (!run) {
        const bool torn = first != Taken::whole && !finished && !whole_entry_follows(read, body_end, at_run, error);
        if (error < 0)
            return failed_read();
        if (torn) {
            decoded.state = State::empty;
            return decoded;
        }
        return damaged("its run entry is damaged");
    }
    for (std::size_t index = 1;; ++index) {
        const std::uint64_t at = body.at();
        const Taken next = take_entry(body, contents, entry);
        // The error is looked at before `next`, since a failed read also comes back as Taken::bad
        // and would otherwise pass for a torn entry.
        if (error < 0)
            return failed_read();
        if (next == Taken::none)
            break;
        if (next == Taken::bad) {
            // Only the last entry of a run that did not end may be torn.
            const bool followed = finished || whole_entry_follows(read, body_end, at, error);
            if (error < 0)
                return failed_read();
            if (followed)
                return damaged("change entry " + std::to_string(index) + " is damaged");
            // The torn entry is left out and the changes before it stand: a record with two whole
            // changes and a torn third is sound with two.
            break;
        }
        std::optional<PlannedChange> change;
        StoredChange stored;
        if (entry.kind == change_kind)
            change = decode_change(entry, contents, stored);
        if (!change)
            return damaged("change entry " + std::to_string(index) + " is damaged");
        lines.add(entry.first_line);
        lines.add(entry.digest);
        decoded.record.changes.push_back(std::move(*change));
        // Both vectors grow together, so that stored[i] belongs to changes[i].
        decoded.record.stored.push_back(stored);
    }
    // Every entry whole, yet a line the end mark vouches for is not.
    if (finished && claimed != digest_text(lines.finish()))
        return damaged("it does not match its end mark");
    decoded.state = State::sound;
    return decoded;
}

DecodedRecord decode_record(std::string_view text, Contents contents)
{
    return decode_record(text_reader(text), text.size(), contents);
}

// Reads no further than the run entry, so `text` may be just the start of a record, as long as it
// holds the header and that entry whole.
std::optional<RunEntry> decode_run_of(std::string_view text)
{
    if (!text.starts_with(record_header))
        return std::nullopt;
    int error = 0;
    const RecordReader read = text_reader(text);
    Cursor cursor(read, text.size(), record_header.size(), error);
    Entry entry;
    if (take_entry(cursor, Contents::skip, entry) != Taken::whole || entry.kind != run_kind)
        return std::nullopt;
    return decode_run(entry.fields);
}

// Gives the runs up to the first entry that is torn, damaged or of another kind. A whole run entry
// that cannot be decoded is passed over, and a text with neither header gives no runs.
std::vector<RunEntry> decode_pruned(std::string_view text)
{
    std::vector<RunEntry> runs;
    constexpr std::string_view first_header = "zuz-install pruned runs 1\n";
    const bool first_version = text.starts_with(first_header);
    if (!text.starts_with(pruned_header) && !first_version)
        return runs;
    int error = 0;
    const RecordReader read = text_reader(text);
    // One length is used to step over either header, so the two must stay equally long.
    Cursor cursor(read, text.size(), pruned_header.size(), error);
    Entry entry;
    const DigestCheck check = first_version ? DigestCheck::any : DigestCheck::checked;
    while (take_entry(cursor, Contents::skip, entry, check) == Taken::whole && entry.kind == run_kind)
        if (std::optional<RunEntry> run = decode_run(entry.fields))
            runs.push_back(std::move(*run));
    return runs;
}

}  // namespace zuz::platform::record
