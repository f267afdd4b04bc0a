#include "platform/record/record_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <limits>
#include <span>
#include <vector>

namespace zuz::platform::record {

namespace {

constexpr std::string_view run_kind = "run";
constexpr std::string_view change_kind = "change";
constexpr std::string_view end_kind = "end";
constexpr std::string_view header_start = "zuz-install undo record ";
// No payload of a record comes near this; a length beyond it is damage.
constexpr std::size_t largest_payload = std::size_t{1} << 32;

// Appends to `out` the entry of `kind` whose payload is `fields`, each as
// "size:bytes": the payload is hashed and copied a field at a time, so a
// field of old bytes is copied once, straight into the entry.
void append_entry(std::string& out, std::string_view kind, std::span<const std::string_view> fields)
{
    std::vector<std::string> sizes;
    sizes.reserve(fields.size());
    std::size_t payload_size = 0;
    ContentHash hash;
    for (const std::string_view field : fields) {
        sizes.push_back(std::to_string(field.size()) + ':');
        payload_size += sizes.back().size() + field.size();
        hash.add(sizes.back());
        hash.add(field);
    }
    out += kind;
    out += ' ';
    out += std::to_string(payload_size);
    out += '\n';
    out.reserve(out.size() + payload_size + 67);
    std::size_t index = 0;
    for (const std::string_view field : fields) {
        out += sizes[index++];
        out += field;
    }
    out += '\n';
    out += digest_text(hash.finish());
    out += '\n';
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
    for (const EntryKind kind : {EntryKind::none, EntryKind::file, EntryKind::directory})
        if (kind_name(kind) == name)
            return kind;
    return std::nullopt;
}

std::optional<std::size_t> number(std::string_view text)
{
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Takes the next field off `payload`.
std::optional<std::string_view> take_field(std::string_view& payload)
{
    const std::size_t colon = payload.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::size_t> size = number(payload.substr(0, colon));
    if (!size || *size > payload.size() - colon - 1)
        return std::nullopt;
    const std::string_view field = payload.substr(colon + 1, *size);
    payload.remove_prefix(colon + 1 + *size);
    return field;
}

// A file's time as "seconds.nanoseconds", empty where it is not known.
std::string time_field(const std::optional<timespec>& time)
{
    if (!time)
        return {};
    return std::to_string(time->tv_sec < 0 ? 0 : time->tv_sec) + '.' + std::to_string(time->tv_nsec);
}

std::optional<std::optional<timespec>> time_of(std::string_view text)
{
    if (text.empty())
        return std::optional<timespec>();
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::size_t> seconds = number(text.substr(0, dot));
    const std::optional<std::size_t> nanoseconds = number(text.substr(dot + 1));
    if (!seconds || !nanoseconds || *nanoseconds >= 1000000000 ||
        *seconds > static_cast<std::size_t>(std::numeric_limits<std::time_t>::max()))
        return std::nullopt;
    return std::optional<timespec>(timespec{static_cast<std::time_t>(*seconds), static_cast<long>(*nanoseconds)});
}

std::optional<Digest> digest_from_text(std::string_view text)
{
    if (text.size() != 64)
        return std::nullopt;
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        if (error != std::errc() || end != text.data() + 2 * i + 2)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(value);
    }
    return digest;
}

// The next entry of `text`: `whole` (taken off `text`), `none` at the end
// of the text, `bad` when it is cut short or does not match its digest.
struct Entry {
    std::string_view kind;
    std::string_view payload;
};
enum class Taken { whole, none, bad };

Taken take_entry(std::string_view& text, Entry& entry)
{
    if (text.empty())
        return Taken::none;
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos)
        return Taken::bad;
    const std::string_view line = text.substr(0, line_end);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return Taken::bad;
    const std::optional<std::size_t> size = number(line.substr(space + 1));
    constexpr std::size_t digest_line = 64 + 1;
    if (!size || *size > largest_payload || *size + 1 + digest_line > text.size() - line_end - 1)
        return Taken::bad;
    const std::string_view payload = text.substr(line_end + 1, *size);
    const std::string_view rest = text.substr(line_end + 1 + *size);
    if (rest[0] != '\n' || rest[digest_line] != '\n' || rest.substr(1, 64) != digest_text(digest_of(payload)))
        return Taken::bad;
    text.remove_prefix(line_end + 1 + *size + 1 + digest_line);
    entry = Entry{line.substr(0, space), payload};
    return Taken::whole;
}

// Whether a whole entry starts at any line of `text` after its first byte:
// then a bad entry before it was not the last one written, and so no entry
// torn by a crash but damage.
bool whole_entry_follows(std::string_view text)
{
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        std::string_view rest = text.substr(at + 1);
        Entry entry;
        if (take_entry(rest, entry) == Taken::whole)
            return true;
    }
    return false;
}

std::optional<RunEntry> decode_run(std::string_view payload)
{
    RunEntry run;
    const auto time = take_field(payload);
    const std::optional<std::size_t> seconds = time ? number(*time) : std::nullopt;
    if (!seconds)
        return std::nullopt;
    run.time = static_cast<std::int64_t>(*seconds);
    while (!payload.empty()) {
        const auto letter = take_field(payload);
        const auto place = take_field(payload);
        const auto volume = take_field(payload);
        if (!letter || !place || !volume || letter->size() != 1)
            return std::nullopt;
        run.drives.push_back({(*letter)[0], std::string(*place), std::string(*volume)});
    }
    return run;
}

std::optional<PlannedChange> decode_change(std::string_view payload)
{
    const auto path = take_field(payload);
    const auto before = take_field(payload);
    const auto has_old = take_field(payload);
    const auto old_bytes = take_field(payload);
    const auto after = take_field(payload);
    const auto digest = take_field(payload);
    const auto has_new = take_field(payload);
    const auto new_bytes = take_field(payload);
    const auto old_time = take_field(payload);
    const auto old_name = take_field(payload);
    if (!path || !before || !has_old || !old_bytes || !after || !digest || !has_new || !new_bytes || !old_time ||
        !old_name || !payload.empty())
        return std::nullopt;
    const std::optional<std::optional<timespec>> time = time_of(*old_time);
    if (!time)
        return std::nullopt;
    PlannedChange change;
    change.path = *path;
    const auto before_kind = kind_of(*before);
    const auto after_kind = kind_of(*after);
    if (!before_kind || !after_kind || (*has_old != "0" && *has_old != "1") || (*has_new != "0" && *has_new != "1"))
        return std::nullopt;
    change.before = *before_kind;
    change.after = *after_kind;
    change.old_time = *time;
    change.old_name = *old_name;
    if (*has_old == "1")
        change.old_bytes = std::string(*old_bytes);
    if (*has_new == "1")
        change.new_bytes = std::string(*new_bytes);
    if (!digest->empty()) {
        change.new_digest = digest_from_text(*digest);
        if (!change.new_digest)
            return std::nullopt;
    }
    return change;
}

}  // namespace

bool same_drive(const DrivePlace& a, const DrivePlace& b)
{
    if (!a.volume.empty() && !b.volume.empty())
        return a.volume == b.volume;
    return a.host_place == b.host_place;
}

std::string encode_run(const RunEntry& run)
{
    std::vector<std::string> fields{std::to_string(run.time < 0 ? 0 : run.time)};
    for (const DrivePlace& drive : run.drives) {
        fields.emplace_back(1, drive.letter);
        fields.push_back(drive.host_place);
        fields.push_back(drive.volume);
    }
    const std::vector<std::string_view> views(fields.begin(), fields.end());
    std::string text;
    append_entry(text, run_kind, views);
    return text;
}

namespace {

// A change entry's fields that follow its old bytes, as text: `digest` and
// `old_time` hold what they point into.
std::array<std::string_view, 6> fields_after_old_bytes(const PlannedChange& change, std::string& digest,
                                                       std::string& old_time)
{
    digest = change.new_digest ? digest_text(*change.new_digest) : std::string();
    old_time = time_field(change.old_time);
    return {kind_name(change.after),
            digest,
            change.new_bytes ? "1" : "0",
            change.new_bytes ? std::string_view(*change.new_bytes) : std::string_view(),
            old_time,
            change.old_name};
}

}  // namespace

void append_change(std::string& out, const PlannedChange& change)
{
    std::string digest;
    std::string old_time;
    const std::array<std::string_view, 6> after = fields_after_old_bytes(change, digest, old_time);
    std::array<std::string_view, 10> fields{
        change.path,
        kind_name(change.before),
        change.old_bytes ? "1" : "0",
        change.old_bytes ? std::string_view(*change.old_bytes) : std::string_view(),
    };
    std::copy(after.begin(), after.end(), fields.begin() + 4);
    append_entry(out, change_kind, fields);
}

StreamResult stream_change(const PlannedChange& change, const std::function<int(std::string_view)>& write,
                           int& write_error)
{
    if (!change.read_old || change.old_bytes) {
        std::string text;
        append_change(text, change);
        write_error = write(text);
        return write_error < 0 ? StreamResult::write_failed : StreamResult::written;
    }
    const std::string old_size = std::to_string(change.old_size) + ':';
    // The fields before the old bytes, then those after them.
    const std::array<std::string_view, 3> before{change.path, kind_name(change.before), "1"};
    std::string digest;
    std::string old_time;
    const std::array<std::string_view, 6> after = fields_after_old_bytes(change, digest, old_time);
    std::string head;
    std::size_t payload_size = old_size.size() + change.old_size;
    for (const std::string_view field : before)
        head += std::to_string(field.size()) + ':' + std::string(field);
    head += old_size;
    std::string tail;
    for (const std::string_view field : after)
        tail += std::to_string(field.size()) + ':' + std::string(field);
    payload_size += head.size() - old_size.size() + tail.size();
    ContentHash hash;
    hash.add(head);
    write_error = write(std::string(change_kind) + ' ' + std::to_string(payload_size) + '\n' + head);
    if (write_error < 0)
        return StreamResult::write_failed;
    std::uint64_t streamed = 0;
    const DosError read = change.read_old([&](std::string_view block) {
        streamed += block.size();
        if (streamed > change.old_size)
            return false;
        hash.add(block);
        write_error = write(block);
        return write_error >= 0;
    });
    if (write_error < 0)
        return StreamResult::write_failed;
    if (read != DosError::none || streamed != change.old_size)
        return StreamResult::old_bytes_unreadable;
    hash.add(tail);
    write_error = write(tail + '\n' + digest_text(hash.finish()) + '\n');
    return write_error < 0 ? StreamResult::write_failed : StreamResult::written;
}

std::string encode_end(const Digest& digest)
{
    const std::string text = digest_text(digest);
    const std::array<std::string_view, 1> fields{text};
    std::string out;
    append_entry(out, end_kind, fields);
    return out;
}

DecodedRecord decode_record(std::string_view text)
{
    DecodedRecord decoded;
    using State = DecodedRecord::State;
    const auto damaged = [&decoded](std::string reason) {
        decoded.state = State::damaged;
        decoded.reason = std::move(reason);
        return decoded;
    };
    if (!text.starts_with(record_header)) {
        // A record is made and its header and run entry written in one
        // append before its run changes anything: a record cut short
        // within its header kept nothing.
        if (record_header.starts_with(text)) {
            decoded.state = State::empty;
            return decoded;
        }
        const std::size_t line_end = text.find('\n');
        if (text.starts_with(header_start) && line_end != std::string_view::npos) {
            const std::string_view version = text.substr(header_start.size(), line_end - header_start.size());
            if (number(version) && version.size() < 10) {
                decoded.state = State::other_version;
                decoded.reason = "it was written by another version of zuz-install (record format " +
                                 std::string(version) + ")";
                // Its run is told where its run entry is as this version
                // writes one, digest and all (format 2 wrote it so).
                std::string_view rest = text.substr(line_end + 1);
                Entry entry;
                if (take_entry(rest, entry) == Taken::whole && entry.kind == run_kind)
                    if (std::optional<RunEntry> run = decode_run(entry.payload)) {
                        decoded.record.run = std::move(*run);
                        decoded.run_known = true;
                    }
                return decoded;
            }
        }
        return damaged("its header is damaged");
    }
    std::string_view body = text.substr(record_header.size());
    // The end mark, at the very end of a finished record, vouches for every
    // byte before it.
    static const std::size_t end_size = encode_end(Digest{}).size();
    bool whole_bytes = true;
    if (body.size() >= end_size) {
        std::string_view tail = body.substr(body.size() - end_size);
        Entry mark;
        if (take_entry(tail, mark) == Taken::whole && mark.kind == end_kind && tail.empty()) {
            decoded.record.finished = true;
            whole_bytes = mark.payload.substr(3) == digest_text(digest_of(text.substr(0, text.size() - end_size)));
            body.remove_suffix(end_size);
        }
    }
    const bool finished = decoded.record.finished;
    Entry entry;
    std::string_view at_run = body;
    const Taken first = take_entry(body, entry);
    std::optional<RunEntry> run;
    if (first == Taken::whole && entry.kind == run_kind)
        run = decode_run(entry.payload);
    if (run) {
        decoded.record.run = std::move(*run);
        decoded.run_known = true;
    }
    if (!run) {
        if (first != Taken::whole && !finished && !whole_entry_follows(at_run)) {
            decoded.state = State::empty;
            return decoded;
        }
        return damaged("its run entry is damaged");
    }
    for (std::size_t index = 1;; ++index) {
        const std::string_view at = body;
        const Taken next = take_entry(body, entry);
        if (next == Taken::none)
            break;
        if (next == Taken::bad) {
            // Only the last entry of a run that did not end may be torn.
            if (finished || whole_entry_follows(at))
                return damaged("change entry " + std::to_string(index) + " is damaged");
            break;
        }
        std::optional<PlannedChange> change;
        if (entry.kind == change_kind)
            change = decode_change(entry.payload);
        if (!change)
            return damaged("change entry " + std::to_string(index) + " is damaged");
        decoded.record.changes.push_back(std::move(*change));
    }
    // Every entry whole, yet a byte the end mark vouches for is not.
    if (!whole_bytes)
        return damaged("it does not match its end mark");
    decoded.state = State::sound;
    return decoded;
}

std::optional<RunEntry> decode_run_of(std::string_view text)
{
    if (!text.starts_with(record_header))
        return std::nullopt;
    text.remove_prefix(record_header.size());
    Entry entry;
    if (take_entry(text, entry) != Taken::whole || entry.kind != run_kind)
        return std::nullopt;
    return decode_run(entry.payload);
}

std::vector<RunEntry> decode_pruned(std::string_view text)
{
    std::vector<RunEntry> runs;
    if (!text.starts_with(pruned_header))
        return runs;
    text.remove_prefix(pruned_header.size());
    Entry entry;
    while (take_entry(text, entry) == Taken::whole && entry.kind == run_kind)
        if (std::optional<RunEntry> run = decode_run(entry.payload))
            runs.push_back(std::move(*run));
    return runs;
}

}  // namespace zuz::platform::record
