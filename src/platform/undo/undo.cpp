#include "platform/undo/undo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/ascii.h"
#include "platform/journal/digest.h"
#include "platform/undo/line_revert.h"

namespace zuz::platform::undo {

namespace {

using record::DrivePlace;
using record::ReadRecord;
using record::RecordFolder;
using record::RecordPlace;
using record::RunEntry;

// What a run did to one path: how it stood before the run's first change
// of it, and every state the run's changes of it left.
struct PathChange {
    std::string path;
    EntryKind original = EntryKind::none;
    // Where the record keeps the file's bytes from before the run, and
    // their digest.
    std::optional<record::StoredBytes> original_bytes;
    Digest original_digest{};
    std::optional<timespec> original_time;
    std::string original_name;  // the host's, with its letters' case
    bool left_none = false;
    bool left_directory = false;
    std::vector<Digest> left_files;
    bool left_unknown_file = false;  // a file the record could not follow
    EntryKind last = EntryKind::none;
    std::size_t last_change = 0;
    // Where the record keeps a start-up file's bytes as the run's last
    // change of it left them.
    std::optional<record::StoredBytes> left_bytes;
    bool startup = false;
};

std::vector<PathChange> paths_changed(const ReadRecord& record)
{
    std::vector<PathChange> paths;
    for (std::size_t i = 0; i < record.changes.size(); ++i) {
        const PlannedChange& change = record.changes[i];
        const record::StoredChange& stored = record.stored[i];
        auto found = std::find_if(paths.begin(), paths.end(),
                                  [&](const PathChange& path) { return path.path == change.path; });
        if (found == paths.end()) {
            PathChange path;
            path.path = change.path;
            path.original = change.before;
            path.original_bytes = stored.old_bytes;
            path.original_digest = stored.old_digest.value_or(Digest{});
            path.original_time = change.old_time;
            path.original_name = change.old_name;
            path.startup = keeps_new_bytes(change.path);
            paths.push_back(std::move(path));
            found = paths.end() - 1;
        }
        switch (change.after) {
        case EntryKind::none: found->left_none = true; break;
        case EntryKind::directory: found->left_directory = true; break;
        case EntryKind::file:
            if (change.new_digest)
                found->left_files.push_back(*change.new_digest);
            else
                found->left_unknown_file = true;
            break;
        }
        found->last = change.after;
        found->last_change = i;
        found->left_bytes = change.after == EntryKind::file ? stored.new_bytes : std::nullopt;
    }
    return paths;
}

// Every drive the run changed is one of these, at the same host place.
bool on_these_drives(const ReadRecord& record, const std::vector<DrivePlace>& drives)
{
    for (const PlannedChange& change : record.changes) {
        const char letter = change.path.empty() ? '?' : change.path[0];
        const auto then = std::find_if(record.run.drives.begin(), record.run.drives.end(),
                                       [letter](const DrivePlace& drive) { return drive.letter == letter; });
        const auto now = std::find_if(drives.begin(), drives.end(),
                                      [letter](const DrivePlace& drive) { return drive.letter == letter; });
        if (then == record.run.drives.end() || now == drives.end() || !record::same_drive(*then, *now))
            return false;
    }
    return !record.changes.empty();
}

std::string host_reason(int negative_errno) { return std::strerror(-negative_errno); }

// What stands at a path now: its kind and, for a file, its digest (and
// its bytes, for a start-up file).
struct Current {
    EntryKind kind = EntryKind::none;
    Digest digest{};
    std::optional<std::string> bytes;
};

// A name the emulated DOS gives to a device, whatever folder or extension
// goes with it: no undo ever writes or removes one.
bool device_name(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string upper;
    for (const char c : name)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper == "NUL" || upper == "AUX" || upper == "CON" || upper == "PRN")
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// Whether `text` names the DOS path `path` (letters in either case), as a
// whole name: not as a piece of a longer one.
bool names_path(std::string_view text, std::string_view path)
{
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const auto name_character = [&](char c) {
        const char u = upper(c);
        return (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
               std::string_view("_-$~!#%&{}()@'^`").find(c) != std::string_view::npos;
    };
    for (std::size_t at = 0; at + path.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < path.size() && same; ++i)
            same = upper(text[at + i]) == upper(path[i]);
        if (same && (at == 0 || !name_character(text[at - 1])) &&
            (at + path.size() == text.size() || !name_character(text[at + path.size()])))
            return true;
    }
    return false;
}

// One of `a` and `b` is the other or a folder that holds it.
bool on_one_branch(std::string_view a, std::string_view b)
{
    const auto holds = [](std::string_view folder, std::string_view path) {
        return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '\\';
    };
    return a == b || holds(a, b) || holds(b, a);
}

// "1 line", "2 lines".
std::string lines_text(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

class Undo {
public:
    // Undoes from the record kept open in `file`.
    Undo(Dos& dos, RecordFolder& folder, const HostFd& file) : m_dos(dos), m_folder(folder), m_file(file)
    {
        m_dos.set_critical_error_handler([this](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
            m_critical = code & 0xFF;
            return CriticalAction::fail;
        });
    }

    ~Undo() { m_dos.set_critical_error_handler(nullptr); }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

    // Learns, before anything is changed, which start-up files will be
    // kept as they are, so that nothing they name is removed.
    void foresee(const PathChange& path, const std::vector<PathChange>& all);
    void undo(const PathChange& path, CommandOutput& output);
    bool failed() const { return m_failed; }
    bool left_changed() const { return m_left_changed; }
    // A start-up file kept as it is still names something the run made,
    // which stays: a later --undo, once the file no longer does, removes it.
    bool stays_recorded() const { return m_stays_recorded; }
    const std::vector<std::string>& referring() const { return m_referring; }

private:
    DosError look(const std::string& path, Current& current, bool with_bytes);
    DosError read_bytes(const std::string& path, Current& current);
    std::optional<std::string> stored_text(const std::optional<record::StoredBytes>& stored) const;
    DosError restore_file(const std::string& path, const record::StoredBytes& bytes, std::string_view new_name = {});
    DosError write_file(const std::string& path, std::string_view bytes);
    void restore_time(const PathChange& path, CommandOutput& output);
    std::optional<RevertedText> reverted(const PathChange& path, const Current& current) const;
    void changed_since(const PathChange& path, Current& current, CommandOutput& output);
    DosError keep_beside(const PathChange& path, std::string& beside);
    std::optional<std::string> kept_file_naming(const std::string& path) const;
    std::string reason(DosError error) const;
    void fail(CommandOutput& output, std::string_view what, const std::string& path, DosError error);

    Dos& m_dos;
    RecordFolder& m_folder;
    const HostFd& m_file;
    std::optional<std::uint16_t> m_critical;
    bool m_failed = false;
    bool m_left_changed = false;
    bool m_stays_recorded = false;
    std::vector<std::string> m_failed_paths;
    // The start-up files kept as they are, with their text, and the paths
    // the run made that one of them names.
    std::vector<std::pair<std::string, std::string>> m_kept_startup;
    std::vector<std::pair<std::string, std::string>> m_named;  // path named, the file naming it
    std::vector<std::string> m_referring;
    std::vector<std::pair<std::string, Current>> m_looked;  // start-up files as foresee found them
};

DosError Undo::look(const std::string& path, Current& current, bool with_bytes)
{
    m_critical.reset();
    DosError error = m_dos.entry_kind(path, current.kind);
    if (error == DosError::path_not_found) {
        current.kind = EntryKind::none;
        return DosError::none;
    }
    if (error != DosError::none || current.kind != EntryKind::file)
        return error;
    OpenResult opened = m_dos.open(path, FileMode::read_binary);
    if (!opened.ok())
        return opened.error;
    ContentHash hash;
    current.bytes.reset();
    if (with_bytes)
        current.bytes.emplace();
    std::array<char, 64 * 1024> block;
    for (;;) {
        const DosFile::ReadResult read = opened.file.read(block.data(), block.size());
        if (read.error != DosError::none)
            return read.error;
        if (read.count == 0)
            break;
        hash.add(std::string_view(block.data(), read.count));
        if (current.bytes)
            current.bytes->append(block.data(), read.count);
    }
    if (const DosError closed = opened.file.close(); closed != DosError::none)
        return closed;
    current.digest = hash.finish();
    return DosError::none;
}

// A start-up file's bytes, read when they are needed.
DosError Undo::read_bytes(const std::string& path, Current& current)
{
    if (current.kind != EntryKind::file || current.bytes)
        return DosError::none;
    return look(path, current, true);
}

// Content the record keeps, whole: only a start-up file's, to take the
// run's lines out of it.
std::optional<std::string> Undo::stored_text(const std::optional<record::StoredBytes>& stored) const
{
    if (!stored)
        return std::nullopt;
    std::string text;
    if (m_folder.read_stored(m_file, *stored, [&text](std::string_view block) {
            text += block;
            return true;
        }) < 0)
        return std::nullopt;
    return text;
}

// Puts the bytes the record keeps at `path`, streamed from the record; the
// file takes its place only once they are all written.
DosError Undo::restore_file(const std::string& path, const record::StoredBytes& bytes, std::string_view new_name)
{
    // An old file the record kept as it stood goes back by its other name
    // where it can, its bytes unread again; the record is done with it then.
    if (HostFd kept; m_folder.open_kept(bytes, kept) == 0) {
        bool put = false;
        if (const DosError error = m_dos.put_host_file(path, kept.get(), put); error != DosError::none)
            return error;
        if (put) {
            m_folder.give_back(bytes.file);
            return DosError::none;
        }
    }
    OpenResult opened = m_dos.open(path, FileMode::write_binary, new_name);
    if (!opened.ok())
        return opened.error;
    DosError error = DosError::none;
    const int read = m_folder.read_stored(m_file, bytes, [&](std::string_view block) {
        error = opened.file.write(block);
        return error == DosError::none;
    });
    if (error != DosError::none)
        return error;
    if (read < 0)
        return DosError::read_fault;
    return opened.file.close();
}

DosError Undo::write_file(const std::string& path, std::string_view bytes)
{
    OpenResult opened = m_dos.open(path, FileMode::write_binary);
    if (!opened.ok())
        return opened.error;
    if (const DosError error = opened.file.write(bytes); error != DosError::none)
        return error;
    return opened.file.close();
}

std::string Undo::reason(DosError error) const
{
    if (error == DosError::fail_on_critical_error && m_critical) {
        switch (*m_critical) {
        case critical_error::write_protect: return "the disk is write-protected";
        case critical_error::drive_not_ready: return "the drive is not ready";
        default: return "the disk could not be read or written";
        }
    }
    switch (error) {
    case DosError::disk_full: return "the disk is full";
    case DosError::access_denied: return "access denied";
    case DosError::path_not_found: return "its directory is gone";
    case DosError::invalid_drive: return "the drive is not mapped";
    case DosError::too_many_open_files: return "too many open files";
    case DosError::sharing_violation: return "the drive is in use by another run";
    case DosError::read_fault: return "the disk could not be read";
    case DosError::write_fault: return "the disk could not be written";
    default: return "DOS error " + std::to_string(static_cast<int>(error));
    }
}

void Undo::fail(CommandOutput& output, std::string_view what, const std::string& path, DosError error)
{
    output.err += "could not " + std::string(what) + " " + escaped_text(path) + ": " + reason(error) + "\n";
    m_failed = true;
    m_failed_paths.push_back(path);
}

bool matches(const Current& current, const PathChange& path)
{
    if (current.kind != path.original)
        return false;
    return path.original != EntryKind::file || (path.original_bytes && path.original_digest == current.digest);
}

bool left_by_run(const Current& current, const PathChange& path)
{
    switch (current.kind) {
    case EntryKind::none: return path.left_none;
    case EntryKind::directory: return path.left_directory;
    case EntryKind::file:
        return std::find(path.left_files.begin(), path.left_files.end(), current.digest) != path.left_files.end();
    }
    return false;
}

// The start-up file at `path` with the run's lines taken out of it, when
// the user edited it since and the edit can be taken out.
std::optional<RevertedText> Undo::reverted(const PathChange& path, const Current& current) const
{
    if (!path.startup || current.kind != EntryKind::file || !current.bytes || !path.left_bytes ||
        (path.original != EntryKind::none && !path.original_bytes))
        return std::nullopt;
    const std::optional<std::string> left = stored_text(path.left_bytes);
    const std::optional<std::string> before = path.original_bytes ? stored_text(path.original_bytes) : std::string();
    if (!left || !before)
        return std::nullopt;
    return revert_edit(*before, *left, *current.bytes);
}

void Undo::foresee(const PathChange& path, const std::vector<PathChange>& all)
{
    if (!path.startup || device_name(path.path))
        return;
    Current current;
    if (look(path.path, current, false) != DosError::none)
        return;
    // What a start-up file holds now is looked at once: nothing else the
    // undo does touches it before its own turn.
    m_looked.emplace_back(path.path, current);
    if (current.kind != EntryKind::file || matches(current, path) ||
        (left_by_run(current, path) && (path.original != EntryKind::file || path.original_bytes)) ||
        read_bytes(path.path, current) != DosError::none || reverted(path, current))
        return;
    // A file the run made that the start-up file names stays, and with it
    // the folder it is in when the run made that too, whatever else it holds
    // (a driver's settings beside it).
    const auto made_by_run = [&all](std::string_view candidate) {
        return std::any_of(all.begin(), all.end(), [candidate](const PathChange& other) {
            return other.original == EntryKind::none && other.path == candidate;
        });
    };
    for (const PathChange& other : all) {
        if (other.original != EntryKind::none || !names_path(*current.bytes, other.path))
            continue;
        const std::string folder = other.path.substr(0, other.path.find_last_of('\\'));
        m_named.emplace_back(made_by_run(folder) ? folder : other.path, path.path);
    }
    m_kept_startup.emplace_back(path.path, std::move(*current.bytes));
}

// The kept start-up file that names `path`, a file or folder inside it or
// a folder that holds it.
std::optional<std::string> Undo::kept_file_naming(const std::string& path) const
{
    for (const auto& [named, file] : m_named)
        if (on_one_branch(named, path))
            return file;
    return std::nullopt;
}

// Writes the bytes `path` had before the run beside it, under the first
// free name of its folder with the extension ZU0 to ZU9, ZUA to ZUZ (one
// that holds these bytes already will do).
DosError Undo::keep_beside(const PathChange& path, std::string& beside)
{
    const std::size_t slash = path.path.find_last_of("\\:");
    const std::string folder = path.path.substr(0, slash + 1);
    const std::string name = path.path.substr(slash + 1);
    const std::string stem = name.substr(0, std::min<std::size_t>(name.find('.'), 8));
    const Digest& digest = path.original_digest;
    for (const char mark : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        beside = folder + stem + ".ZU" + mark;
        Current there;
        if (const DosError error = look(beside, there, false); error != DosError::none)
            return error;
        if (there.kind == EntryKind::file && there.digest == digest)
            return DosError::none;
        if (there.kind == EntryKind::none) {
            m_critical.reset();
            return restore_file(beside, *path.original_bytes);
        }
    }
    beside.clear();
    return DosError::file_exists;
}

// `path` holds what neither the run nor the time before it left there.
void Undo::changed_since(const PathChange& path, Current& current, CommandOutput& output)
{
    const std::string shown = escaped_text(path.path);
    if (path.startup)
        if (const DosError error = read_bytes(path.path, current); error != DosError::none) {
            fail(output, "look at", path.path, error);
            return;
        }
    if (const std::optional<RevertedText> text = reverted(path, current)) {
        m_critical.reset();
        const DosError error = path.original == EntryKind::none && text->text.empty()
                                   ? m_dos.remove_file(path.path)
                                   : write_file(path.path, text->text);
        if (error != DosError::none) {
            fail(output, "revert", path.path, error);
            return;
        }
        output.out += "reverted " + shown + ": the run's lines taken out, " +
                      (text->kept_lines == 0 ? std::string("your changes") : lines_text(text->kept_lines) + " of yours") +
                      " kept\n";
        return;
    }
    m_left_changed = true;
    std::string line = "kept " + shown + (current.kind == EntryKind::none ? ": deleted since the run" : ": changed since the run");
    if (path.original == EntryKind::file && path.original_bytes && !path.original_bytes->given_back) {
        // What the record holds of the file stays within the user's reach
        // (bytes an undo gave back already were in it since).
        std::string beside;
        const DosError error = keep_beside(path, beside);
        if (error == DosError::file_exists) {
            output.out += line + "\n";
            output.err += "could not keep the bytes " + shown + " had before the run: no name " + shown.substr(0, shown.rfind('.')) +
                          ".ZU0 to .ZUZ is free\n";
            m_failed = true;
            return;
        }
        if (error == DosError::path_not_found) {
            // Its folder is gone too: there is nowhere beside it to write.
            output.out += line + "\n";
            return;
        }
        if (error != DosError::none) {
            output.out += line + "\n";
            fail(output, "keep the bytes before the run of", path.path, error);
            return;
        }
        line += "; its bytes from before the run are in " + escaped_text(beside);
    }
    output.out += line + "\n";
}

// A file back as it was gets its time back too, unless it has it.
void Undo::restore_time(const PathChange& path, CommandOutput& output)
{
    if (path.original != EntryKind::file || !path.original_time)
        return;
    timespec now{};
    m_critical.reset();
    if (const DosError error = m_dos.file_time(path.path, now); error != DosError::none) {
        fail(output, "look at", path.path, error);
        return;
    }
    if (now.tv_sec == path.original_time->tv_sec && now.tv_nsec == path.original_time->tv_nsec)
        return;
    m_critical.reset();
    if (const DosError error = m_dos.set_file_time(path.path, *path.original_time); error != DosError::none)
        fail(output, "restore the time of", path.path, error);
}

void Undo::undo(const PathChange& path, CommandOutput& output)
{
    if (device_name(path.path))
        return;
    const std::string shown = escaped_text(path.path);
    Current current;
    const auto looked = std::find_if(m_looked.begin(), m_looked.end(),
                                     [&path](const auto& entry) { return entry.first == path.path; });
    if (looked != m_looked.end())
        current = looked->second;
    else if (const DosError error = look(path.path, current, false); error != DosError::none) {
        fail(output, "look at", path.path, error);
        return;
    }
    if (matches(current, path)) {
        // As it was before the run, or put back by an undo cut short.
        restore_time(path, output);
        return;
    }
    if (!left_by_run(current, path) || (path.original == EntryKind::file && !path.original_bytes)) {
        changed_since(path, current, output);
        return;
    }
    m_critical.reset();
    switch (path.original) {
    case EntryKind::file:
        if (current.kind == EntryKind::directory) {
            output.out += "kept " + shown + ": a directory stands there now\n";
            m_left_changed = true;
        } else if (const DosError error = restore_file(path.path, *path.original_bytes, path.original_name);
                   error != DosError::none) {
            fail(output, "restore", path.path, error);
        } else {
            output.out += "restored " + shown + "\n";
            restore_time(path, output);
        }
        return;
    case EntryKind::directory:
        if (current.kind != EntryKind::none) {
            output.out += "kept " + shown + ": changed since the run\n";
            m_left_changed = true;
        } else if (const DosError error = m_dos.make_directory(path.path); error != DosError::none) {
            fail(output, "restore", path.path, error);
        } else {
            output.out += "restored " + shown + "\n";
        }
        return;
    case EntryKind::none: break;
    }
    if (const std::optional<std::string> file = kept_file_naming(path.path)) {
        output.out += "kept " + shown + ": " + escaped_text(*file) + " still names it\n";
        m_left_changed = true;
        m_stays_recorded = true;
        if (std::find(m_referring.begin(), m_referring.end(), *file) == m_referring.end())
            m_referring.push_back(*file);
        return;
    }
    const DosError error = current.kind == EntryKind::directory ? m_dos.remove_directory(path.path)
                                                                 : m_dos.remove_file(path.path);
    if (error == DosError::none) {
        output.out += "removed " + shown + "\n";
        return;
    }
    const std::string inside = path.path + "\\";
    const bool below_failed = std::any_of(m_failed_paths.begin(), m_failed_paths.end(),
                                          [&](const std::string& failed) { return failed.starts_with(inside); });
    if (current.kind == EntryKind::directory && error == DosError::access_denied && !below_failed) {
        output.out += "kept " + shown + ": it holds files the run did not make\n";
        m_left_changed = true;
        return;
    }
    fail(output, "remove", path.path, error);
}

struct FoundRecord {
    std::string name;
    ReadRecord record;
    bool undone = false;
    bool in_use = false;
};

// A record that cannot be used: damaged, or of another version.
struct DamagedRecord {
    std::string name;
    std::optional<RunEntry> run;  // where its run entry could be read
    std::string reason;
    bool other_version = false;
};

// What the folder holds of runs that may be on these drives.
struct Records {
    std::vector<FoundRecord> runs;        // oldest first, by their own time
    std::vector<DamagedRecord> damaged;   // those whose run may be on these drives
    std::vector<RunEntry> pruned;         // runs on these drives pruned before their undo
};

// Whether the drive of a run is one of these now, under the same letter.
bool mapped_now(const DrivePlace& then, const std::vector<DrivePlace>& drives)
{
    return std::any_of(drives.begin(), drives.end(), [&](const DrivePlace& now) {
        return now.letter == then.letter && record::same_drive(then, now);
    });
}

// A run whose record is damaged may be on these drives unless its run
// entry tells that none of its drives is one of these now.
bool may_be_on_these_drives(const DamagedRecord& damaged, const std::vector<DrivePlace>& drives)
{
    if (!damaged.run)
        return true;
    return std::any_of(damaged.run->drives.begin(), damaged.run->drives.end(),
                       [&](const DrivePlace& then) { return mapped_now(then, drives); });
}

bool pruned_on_these_drives(const RunEntry& run, const std::vector<DrivePlace>& drives)
{
    return !run.drives.empty() && std::all_of(run.drives.begin(), run.drives.end(),
                                              [&](const DrivePlace& then) { return mapped_now(then, drives); });
}

std::string record_path(const RecordFolder& folder, const std::string& name)
{
    return escaped_text(folder.place().path() + "/" + name);
}

// The records of runs on these drives. Fails, with the one line that says
// why, at a record or folder that is not the user's own or cannot be read.
std::optional<std::string> records_on(RecordFolder& folder, const std::vector<DrivePlace>& drives, Records& found)
{
    std::vector<std::string> names;
    if (const int result = folder.record_names(names); result < 0)
        return "cannot read the undo records in " + escaped_text(folder.place().path()) + ": " + host_reason(result);
    for (const std::string& name : names) {
        // Only the small fields of each: a record's contents are read by
        // the undo of its own run alone.
        record::DecodedRecord decoded;
        bool undone = false;
        int result = folder.decode(name, record::Contents::skip, decoded);
        if (result >= 0)
            result = folder.undone(name, undone);
        if (result == -EPERM && !folder.refusal().empty())
            return "cannot use the undo record " + record_path(folder, name) + ": " + folder.refusal();
        if (result < 0)
            return "cannot read the undo record " + record_path(folder, name) + ": " + host_reason(result);
        using State = record::DecodedRecord::State;
        if (decoded.state == State::other_version || decoded.state == State::damaged) {
            // An undone run has nothing left to tell, whatever became of its record.
            if (undone)
                continue;
            DamagedRecord damaged{name, std::nullopt, decoded.reason, decoded.state == State::other_version};
            if (decoded.run_known)
                damaged.run = std::move(decoded.record.run);
            if (may_be_on_these_drives(damaged, drives))
                found.damaged.push_back(std::move(damaged));
            continue;
        }
        if (decoded.state != State::sound || !on_these_drives(decoded.record, drives))
            continue;
        found.runs.push_back({name, std::move(decoded.record), undone, folder.in_use(name)});
    }
    std::sort(found.runs.begin(), found.runs.end(), [](const FoundRecord& a, const FoundRecord& b) {
        return a.record.run.time != b.record.run.time ? a.record.run.time < b.record.run.time : a.name < b.name;
    });
    std::vector<RunEntry> pruned;
    if (const int result = folder.pruned_runs(pruned); result == -EPERM && !folder.refusal().empty())
        return "cannot use the undo records' note " + record_path(folder, "pruned-runs") + ": " + folder.refusal();
    for (RunEntry& run : pruned)
        if (pruned_on_these_drives(run, drives))
            found.pruned.push_back(std::move(run));
    return std::nullopt;
}

std::string drives_text(const std::vector<DrivePlace>& drives)
{
    std::string text;
    for (const DrivePlace& drive : drives)
        text += std::string(text.empty() ? "" : ", ") + drive.letter + ": " + escaped_text(drive.host_place);
    return text;
}

std::string time_text(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    std::array<char, 40> text{};
    if (!gmtime_r(&time, &parts) || std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        return std::to_string(seconds);
    return text.data();
}

// What the run did to a path, in a word; empty when it left it as it was.
std::string_view change_word(const PathChange& path)
{
    switch (path.original) {
    case EntryKind::none:
        return path.last == EntryKind::file ? "added" : path.last == EntryKind::directory ? "made" : "";
    case EntryKind::file: return path.last == EntryKind::none ? "deleted" : "changed";
    case EntryKind::directory: return path.last == EntryKind::none ? "removed" : "";
    }
    return "";
}

std::optional<CommandOutput> open_records(RecordFolder& folder)
{
    const int opened = folder.open(false);
    if (opened == -ENOENT)
        return CommandOutput{0, "no run is recorded on these drives\n", {}};
    const std::string path = escaped_text(folder.place().path());
    if (opened == -EPERM && !folder.refusal().empty())
        return CommandOutput{exit_undo_failed, {},
                             "cannot use the undo records in " + path + ": " + folder.refusal() + "\n"};
    if (opened < 0)
        return CommandOutput{exit_undo_failed, {},
                             "cannot read the undo records in " + path + ": " + host_reason(opened) + "\n"};
    return std::nullopt;
}

}  // namespace

CommandOutput undo_last_run(Dos& dos, HostFileSystem& host, const RecordPlace& place,
                            const std::vector<DrivePlace>& drives)
{
    RecordFolder folder(host, place);
    if (std::optional<CommandOutput> early = open_records(folder)) {
        if (early->status == 0)
            early->out = "nothing left to undo on these drives\n";
        return *early;
    }
    Records found;
    if (const std::optional<std::string> error = records_on(folder, drives, found))
        return {exit_undo_failed, {}, *error + "\n"};
    const auto last =
        std::find_if(found.runs.rbegin(), found.runs.rend(), [](const FoundRecord& run) { return !run.undone; });
    const bool any = last != found.runs.rend();
    // Nothing is undone past a newer run that cannot be: not a damaged
    // record that may be newer, not a run whose record was pruned.
    CommandOutput refused{exit_undo_failed, {}, {}};
    for (const DamagedRecord& damaged : found.damaged)
        if (!any || !damaged.run || damaged.run->time >= last->record.run.time)
            refused.err += "cannot use the undo record " + record_path(folder, damaged.name) + ": " + damaged.reason +
                           "; nothing was undone\n";
    if (!refused.err.empty())
        return refused;
    const auto pruned = std::max_element(found.pruned.begin(), found.pruned.end(),
                                         [](const RunEntry& a, const RunEntry& b) { return a.time < b.time; });
    if (pruned != found.pruned.end() && (!any || pruned->time > last->record.run.time))
        return {exit_undo_failed, {},
                "the run of " + time_text(pruned->time) +
                    " on these drives cannot be undone: its record was pruned to make room for newer ones\n"};
    if (!any)
        return {0, "nothing left to undo on these drives\n", {}};
    if (last->in_use)
        return {exit_undo_failed, {}, "the run of " + time_text(last->record.run.time) + " on these drives is still going\n"};

    // The run's record read through once, every content checked, before
    // anything is put back; it stays open for its contents to be copied.
    HostFd file;
    record::DecodedRecord checked;
    if (const int result = folder.decode(last->name, record::Contents::check, checked, &file); result < 0)
        return {exit_undo_failed, {},
                "cannot read the undo record " + record_path(folder, last->name) + ": " +
                    (result == -EPERM && !folder.refusal().empty() ? folder.refusal() : host_reason(result)) + "\n"};
    if (checked.state == record::DecodedRecord::State::sound && checked.record.changes.empty()) {
        // Its only change entry was torn, its contents never on the disk:
        // the run changed nothing, and the run before it is the last.
        if (const int marked = folder.mark_undone(last->name); marked < 0)
            return {exit_undo_failed, {}, "cannot mark the undo record " + record_path(folder, last->name) +
                                              " as undone: " + host_reason(marked) + "\n"};
        return undo_last_run(dos, host, place, drives);
    }
    if (checked.state != record::DecodedRecord::State::sound)
        return {exit_undo_failed, {},
                "cannot use the undo record " + record_path(folder, last->name) + ": " + checked.reason +
                    "; nothing was undone\n"};

    // An undo cut short between giving an old file back and letting go of
    // the record's name of it left that name: it goes now.
    for (const record::StoredChange& stored : checked.record.stored)
        if (stored.old_bytes && stored.old_bytes->given_back)
            folder.give_back(stored.old_bytes->file);

    CommandOutput output;
    std::vector<PathChange> paths = paths_changed(checked.record);
    std::sort(paths.begin(), paths.end(),
              [](const PathChange& a, const PathChange& b) { return a.last_change > b.last_change; });
    Undo undo(dos, folder, file);
    for (const PathChange& path : paths)
        undo.foresee(path, paths);
    for (const PathChange& path : paths)
        undo.undo(path, output);
    if (undo.failed()) {
        output.status = exit_undo_failed;
        output.err += "the run is not undone in full; --undo again finishes it\n";
        return output;
    }
    if (undo.stays_recorded()) {
        std::string files;
        for (const std::string& file : undo.referring())
            files += (files.empty() ? "" : " and ") + escaped_text(file);
        output.status = exit_undo_left_changed;
        output.err += "the run stays recorded: once " + files +
                      " no longer names what it made, --undo again removes the rest\n";
        return output;
    }
    if (const int marked = folder.mark_undone(last->name); marked < 0) {
        output.status = exit_undo_failed;
        output.err += "the run was undone, but the record could not be marked so: " + host_reason(marked) + "\n";
        return output;
    }
    output.status = undo.left_changed() ? exit_undo_left_changed : 0;
    return output;
}

CommandOutput list_history(HostFileSystem& host, const RecordPlace& place,
                           const std::vector<DrivePlace>& drives)
{
    RecordFolder folder(host, place);
    if (std::optional<CommandOutput> early = open_records(folder))
        return *early;
    Records found;
    if (const std::optional<std::string> error = records_on(folder, drives, found))
        return {exit_undo_failed, {}, *error + "\n"};
    if (found.runs.empty() && found.damaged.empty() && found.pruned.empty())
        return {0, "no run is recorded on these drives\n", {}};
    // Every run by its time: a record's own, a pruned run's noted one.
    struct Line {
        std::optional<std::int64_t> time;
        std::string text;
    };
    std::vector<Line> lines;
    for (const FoundRecord& run : found.runs) {
        Line line{run.record.run.time, time_text(run.record.run.time) + "  " + drives_text(run.record.run.drives) +
                                           "  " + (run.in_use ? "still going" : run.undone ? "undone" : "not undone") +
                                           "\n"};
        for (const PathChange& path : paths_changed(run.record))
            if (const std::string_view word = change_word(path); !word.empty())
                line.text += "  " + std::string(word) + " " + path.path + "\n";
        lines.push_back(std::move(line));
    }
    for (const RunEntry& run : found.pruned)
        lines.push_back({run.time, time_text(run.time) + "  " + drives_text(run.drives) +
                                       "  not undone, its record pruned\n"});
    for (const DamagedRecord& damaged : found.damaged) {
        const std::string what = (damaged.other_version ? "cannot be read: " : "damaged: ") + damaged.reason +
                                 "\n  record " + record_path(folder, damaged.name) + "\n";
        lines.push_back(damaged.run ? Line{damaged.run->time, time_text(damaged.run->time) + "  " +
                                                                   drives_text(damaged.run->drives) + "  " + what}
                                    : Line{std::nullopt, "unknown time  " + what});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.time.value_or(INT64_MAX) < b.time.value_or(INT64_MAX);
    });
    CommandOutput output;
    for (const Line& line : lines)
        output.out += line.text;
    return output;
}

}  // namespace zuz::undo
