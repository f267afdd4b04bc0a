/*
 * Puts back what the latest run not yet undone changed on the mapped drives, and lists the runs
 * recorded for them. Both commands open the record folder with open_records() and let records_on()
 * sort its contents into usable, damaged and pruned runs. For an undo, paths_changed() folds the
 * run's changes into one entry per path, and Undo compares each entry with what stands on the
 * drive, changing a path only where it still stands as the run left it. The record is marked
 * undone last, once no path has failed, so an undo cut short can be repeated.
 */
#include "frontend/undo_record.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "frontend/host_paths.h"
#include "frontend/machine_setup.h"
#include "frontend/shown_text.h"
#include "platform/image/image_volume.h"
#include "platform/record/digest.h"

namespace zuz::frontend {

namespace {

using platform::Digest;
using platform::Dos;
using platform::DosError;
using platform::EntryKind;
using platform::record::DrivePlace;
using platform::record::ReadRecord;
using platform::record::RecordFolder;
using platform::record::RecordPlace;
using platform::record::RunEntry;

// What a run did to one path: how it stood before the run's first change
// of it, and every state the run's changes of it left.
struct PathChange {
    // The original fields come from the first change of the path and stay as they are; the left_
    // fields gather what each change left, and last and last_change follow the newest change.
    std::string path;
    EntryKind original = EntryKind::none;
    std::optional<std::string> original_bytes;
    bool left_none = false;
    bool left_directory = false;
    std::vector<Digest> left_files;
    bool left_unknown_file = false;  // a file the record could not follow
    EntryKind last = EntryKind::none;
    std::size_t last_change = 0;
};

// Folds the changes, oldest first, into one entry per path. A file that the run created with
// digest d1 and then rewrote with digest d2 gives one entry: original none, left_files {d1, d2},
// last file, so undoing it means removing it.
std::vector<PathChange> paths_changed(const ReadRecord& record)
{
    std::vector<PathChange> paths;
    for (std::size_t i = 0; i < record.changes.size(); ++i) {
        const platform::PlannedChange& change = record.changes[i];
        auto found = std::find_if(paths.begin(), paths.end(),
                                  [&](const PathChange& path) { return path.path == change.path; });
        if (found == paths.end()) {
            PathChange path;
            path.path = change.path;
            path.original = change.before;
            path.original_bytes = change.old_bytes;
            paths.push_back(std::move(path));
            // push_back may have moved the vector's storage, which leaves the old iterator
            // invalid, so it is taken anew.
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
        // The index in the record serves as a clock: undo_last_run() orders the paths by it,
        // newest first.
        found->last_change = i;
    }
    return paths;
}

// Every drive the run changed is one of these, at the same host place.
bool on_these_drives(const ReadRecord& record, const std::vector<DrivePlace>& drives)
{
    // The path's first character is its drive letter. It must be found both among the run's own
    // drives and among those mapped now, and the two must be the same drive: one changed drive
    // that is missing or mapped elsewhere rules out the whole run.
    for (const platform::PlannedChange& change : record.changes) {
        const char letter = change.path.empty() ? '?' : change.path[0];
        const auto then = std::find_if(record.run.drives.begin(), record.run.drives.end(),
                                       [letter](const DrivePlace& drive) { return drive.letter == letter; });
        const auto now = std::find_if(drives.begin(), drives.end(),
                                      [letter](const DrivePlace& drive) { return drive.letter == letter; });
        if (then == record.run.drives.end() || now == drives.end() || !platform::record::same_drive(*then, *now))
            return false;
    }
    // A run that changed nothing has nothing to undo, so it counts as on no drives and is neither
    // picked for an undo nor listed.
    return !record.changes.empty();
}

// The record folder's calls report failure as a negative errno, so the sign is turned before
// strerror sees it.
std::string host_reason(int negative_errno) { return std::strerror(-negative_errno); }

// What stands at a path now: its kind and, for a file, its digest.
struct Current {
    EntryKind kind = EntryKind::none;
    // Filled by look() only when kind is file; for the other kinds it must not be compared.
    Digest digest{};
};

// Undoes one path at a time and remembers across calls what failed and what was kept. The calls
// must come newest change first, because removing a directory relies on the paths below it having
// been tried already.
class Undo {
public:
    explicit Undo(Dos& dos) : m_dos(dos)
    {
        // Critical errors are failed at once, with no question to the user; the low byte of the
        // code is kept so that reason() can name the cause. The handler captures this, so the
        // object must stay where it is until the destructor takes the handler away.
        m_dos.set_critical_error_handler([this](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
            m_critical = code & 0xFF;
            return platform::CriticalAction::fail;
        });
    }

    ~Undo() { m_dos.set_critical_error_handler(nullptr); }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

    void undo(const PathChange& path, CommandOutput& output);
    bool failed() const { return m_failed; }
    bool left_changed() const { return m_left_changed; }

private:
    DosError look(const std::string& path, Current& current);
    DosError restore_file(const std::string& path, const std::string& bytes);
    std::string reason(DosError error) const;
    void fail(CommandOutput& output, std::string_view what, const std::string& path, DosError error);

    Dos& m_dos;
    // Belongs to the calls made since the last reset. It is cleared before each look and before
    // each change, so that an old code cannot explain a newer error.
    std::optional<std::uint16_t> m_critical;
    bool m_failed = false;
    bool m_left_changed = false;
    // Lets a directory that cannot be removed be told apart: still filled by a path that failed
    // earlier, or by files that are not the run's.
    std::vector<std::string> m_failed_paths;
};

// Finds the kind of what stands at the path and, for a file, reads it to the end in blocks of 64
// KiB to compute its digest. Absence is a result, not an error; errors are returned only where the
// state could not be found out.
DosError Undo::look(const std::string& path, Current& current)
{
    m_critical.reset();
    DosError error = m_dos.entry_kind(path, current.kind);
    // A missing parent directory means that the path is missing too, so this counts as nothing
    // standing there.
    if (error == DosError::path_not_found) {
        current.kind = EntryKind::none;
        return DosError::none;
    }
    if (error != DosError::none || current.kind != EntryKind::file)
        return error;
    platform::OpenResult opened = m_dos.open(path, platform::FileMode::read_binary);
    if (!opened.ok())
        return opened.error;
    platform::ContentHash sha;
    std::array<char, 64 * 1024> block;
    for (;;) {
        const platform::DosFile::ReadResult read = opened.file.read(block.data(), block.size());
        if (read.error != DosError::none)
            return read.error;
        if (read.count == 0)
            break;
        sha.add(std::string_view(block.data(), read.count));
    }
    if (const DosError closed = opened.file.close(); closed != DosError::none)
        return closed;
    current.digest = sha.finish();
    return DosError::none;
}

// Writes the old contents in full. An error from close() is returned like one from write(), so the
// path is reported as restored only when both went through.
DosError Undo::restore_file(const std::string& path, const std::string& bytes)
{
    platform::OpenResult opened = m_dos.open(path, platform::FileMode::write_binary);
    if (!opened.ok())
        return opened.error;
    if (const DosError error = opened.file.write(bytes); error != DosError::none)
        return error;
    return opened.file.close();
}

std::string Undo::reason(DosError error) const
{
    // The DOS error says only that a critical error was failed; the code kept by the handler tells
    // which one, so it is preferred when there is one.
    if (error == DosError::fail_on_critical_error && m_critical) {
        switch (*m_critical) {
        case platform::critical_error::write_protect: return "the disk is write-protected";
        case platform::critical_error::drive_not_ready: return "the drive is not ready";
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
    output.err += "could not " + std::string(what) + " " + path + ": " + reason(error) + "\n";
    m_failed = true;
    m_failed_paths.push_back(path);
}

// For a directory or for nothing, the kind alone decides. A file must also have the digest of the
// given bytes; without bytes to compare, it does not match.
bool matches(const Current& current, EntryKind kind, const std::optional<std::string>& bytes)
{
    if (current.kind != kind)
        return false;
    return kind != EntryKind::file || (bytes && platform::digest_of(*bytes) == current.digest);
}

// Accepts each state the run passed through, not only its last. With left_files {d1, d2}, a file
// with digest d1 still counts as the run's work, while one with any other digest belongs to
// someone else and is kept.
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

// Checks in a fixed order: already as before the run, then no longer as the run left it, and only
// then a change on the drive. A kept path sets m_left_changed and an error sets m_failed; the
// caller turns these into the exit status.
void Undo::undo(const PathChange& path, CommandOutput& output)
{
    Current current;
    if (const DosError error = look(path.path, current); error != DosError::none) {
        fail(output, "look at", path.path, error);
        return;
    }
    if (matches(current, path.original, path.original_bytes))
        return;  // as it was before the run, or put back by an undo cut short
    // A file whose old bytes are not in the record is kept as well, since there is nothing to
    // write back. Past this test, original_bytes can be dereferenced for an original file.
    if (!left_by_run(current, path) || (path.original == EntryKind::file && !path.original_bytes)) {
        output.out += "kept " + path.path + ": changed since the run\n";
        m_left_changed = true;
        return;
    }
    m_critical.reset();
    switch (path.original) {
    case EntryKind::file:
        // The run left a directory where a file used to be, and it still stands. It is kept rather
        // than cleared away to make room for the file.
        if (current.kind == EntryKind::directory) {
            output.out += "kept " + path.path + ": a directory stands there now\n";
            m_left_changed = true;
        } else if (const DosError error = restore_file(path.path, *path.original_bytes); error != DosError::none) {
            fail(output, "restore", path.path, error);
        } else {
            output.out += "restored " + path.path + "\n";
        }
        return;
    case EntryKind::directory:
        // A directory standing here has already matched the original above, so anything other than
        // none is a file, and it is kept.
        if (current.kind != EntryKind::none) {
            output.out += "kept " + path.path + ": changed since the run\n";
            m_left_changed = true;
        } else if (const DosError error = m_dos.make_directory(path.path); error != DosError::none) {
            fail(output, "restore", path.path, error);
        } else {
            output.out += "restored " + path.path + "\n";
        }
        return;
    case EntryKind::none: break;
    }
    // The path did not exist before the run. Nothing standing there would have matched above, so
    // what is left to remove is a directory or a file.
    const DosError error = current.kind == EntryKind::directory ? m_dos.remove_directory(path.path)
                                                                 : m_dos.remove_file(path.path);
    if (error == DosError::none) {
        output.out += "removed " + path.path + "\n";
        return;
    }
    // The closing backslash limits the search to paths below this directory: a failure at
    // C:\GAMES\X must not count for C:\GAME.
    const std::string inside = path.path + "\\";
    const bool below_failed = std::any_of(m_failed_paths.begin(), m_failed_paths.end(),
                                          [&](const std::string& failed) { return failed.starts_with(inside); });
    // Access denied is taken to mean that the directory is not empty. If a path below it failed,
    // the run's own files may still be inside, so this is a failure to be tried again; otherwise
    // the rest is foreign and the directory is kept.
    if (current.kind == EntryKind::directory && error == DosError::access_denied && !below_failed) {
        output.out += "kept " + path.path + ": it holds files the run did not make\n";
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
        return now.letter == then.letter && platform::record::same_drive(then, now);
    });
}

// A run whose record is damaged may be on these drives unless its run
// entry tells that none of its drives is one of these now.
bool may_be_on_these_drives(const DamagedRecord& damaged, const std::vector<DrivePlace>& drives)
{
    // Without a run entry its drives are unknown, so the run must be assumed to concern these.
    if (!damaged.run)
        return true;
    return std::any_of(damaged.run->drives.begin(), damaged.run->drives.end(),
                       [&](const DrivePlace& then) { return mapped_now(then, drives); });
}

bool pruned_on_these_drives(const RunEntry& run, const std::vector<DrivePlace>& drives)
{
    // All drives must be mapped here, where one is enough for a damaged record. A run on A: and C:
    // with only C: mapped now is passed over if it was pruned, but counts if its record is
    // damaged.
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
    // One record that cannot be read ends the search instead of being skipped, because it could be
    // that of the newest run, and an undo must not reach past it.
    for (const std::string& name : names) {
        std::string text;
        bool undone = false;
        int result = folder.read(name, text);
        if (result >= 0)
            result = folder.undone(name, undone);
        // The folder's own refusal text says more than the errno, so it is used where there is
        // one; a plain -EPERM falls through to the system's message.
        if (result == -EPERM && !folder.refusal().empty())
            return "cannot use the undo record " + record_path(folder, name) + ": " + folder.refusal();
        if (result < 0)
            return "cannot read the undo record " + record_path(folder, name) + ": " + host_reason(result);
        platform::record::DecodedRecord decoded = platform::record::decode_record(text);
        using State = platform::record::DecodedRecord::State;
        if (decoded.state == State::other_version || decoded.state == State::damaged) {
            // An undone run has nothing left to tell, whatever became of its record.
            if (undone)
                continue;
            DamagedRecord damaged{name, std::nullopt, decoded.reason, decoded.state == State::other_version};
            // The run entry can survive damage further on in the record; its time and drives then
            // decide whether the record stands in the way of an undo.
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
    // Oldest first, with the name deciding between equal times, so that the order does not depend
    // on how the folder was listed. undo_last_run() searches this from the back.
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
        text += std::string(text.empty() ? "" : ", ") + drive.letter + ": " + drive.host_place;
    return text;
}

std::string time_text(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    std::array<char, 40> text{};
    // Falls back to the bare number of seconds when the time cannot be split into a date or
    // formatted. A time of 0 gives "1970-01-01 00:00:00 UTC", 23 characters, well within the
    // buffer.
    if (!gmtime_r(&time, &parts) || std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        return std::to_string(seconds);
    return text.data();
}

// What the run did to a path, in a word; empty when it left it as it was.
std::string_view change_word(const PathChange& path)
{
    // Compares only the first state with the last: a file the run created and then deleted has
    // original none and last none, so it gets no word and does not appear in the history.
    switch (path.original) {
    case EntryKind::none:
        return path.last == EntryKind::file ? "added" : path.last == EntryKind::directory ? "made" : "";
    case EntryKind::file: return path.last == EntryKind::none ? "deleted" : "changed";
    case EntryKind::directory: return path.last == EntryKind::none ? "removed" : "";
    }
    return "";
}

// Returns nothing when the folder is open and the caller may go on, otherwise the finished answer.
// A missing folder is not an error but means no runs, with status 0; undo_last_run() recognises it
// by that status and puts its own wording in place.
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

std::optional<RecordPlace> record_place(const EnvironmentLookup& environment)
{
    const char* state_home = environment("XDG_STATE_HOME");
    // Only an absolute path is used; when the variable is unset, empty or relative, HOME decides,
    // under the same condition. If neither will do, there is no place for records.
    if (state_home && state_home[0] == '/') {
        // The whole path goes below the root, one part at a time and without "." parts: the parts
        // var, . and state leave var and state.
        RecordPlace place{"/", {}};
        for (std::string& part : path_parts(state_home))
            if (part != ".")
                place.below.push_back(std::move(part));
        return place;
    }
    const char* home = environment("HOME");
    if (home && home[0] == '/')
        return RecordPlace{home, {".local", "state"}};
    return std::nullopt;
}

std::vector<DrivePlace> drive_places(platform::HostFileSystem& host, const std::vector<DriveMapping>& drives)
{
    std::vector<DrivePlace> places;
    for (const DriveMapping& drive : drives) {
        // A drive backed by an image also gets the place of its volume, found from the image file
        // and partition; for a plain folder this stays empty.
        const std::optional<ImageSource> image = image_source(drive);
        places.push_back({drive.letter, canonical_place(drive.host_folder),
                          image ? platform::image::volume_place(host, image->file, image->partition) : std::string()});
    }
    return places;
}

CommandOutput undo_last_run(Dos& dos, platform::HostFileSystem& host, const RecordPlace& place,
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
    // The runs are sorted oldest first, so searching from the back finds the newest one not yet
    // undone. last may be dereferenced only when any is true, which is why the tests below check
    // any first.
    const auto last =
        std::find_if(found.runs.rbegin(), found.runs.rend(), [](const FoundRecord& run) { return !run.undone; });
    const bool any = last != found.runs.rend();
    // Nothing is undone past a newer run that cannot be: not a damaged
    // record that may be newer, not a run whose record was pruned.
    CommandOutput refused{exit_undo_failed, {}, {}};
    // A record with an equal time blocks as well, since it cannot be told which run came first,
    // and so does one with no known time. If the run to undo has time 100, a damaged record of
    // time 200 refuses the undo and one of time 50 does not.
    for (const DamagedRecord& damaged : found.damaged)
        if (!any || !damaged.run || damaged.run->time >= last->record.run.time)
            refused.err += "cannot use the undo record " + record_path(folder, damaged.name) + ": " + damaged.reason +
                           "; nothing was undone\n";
    if (!refused.err.empty())
        return refused;
    const auto pruned = std::max_element(found.pruned.begin(), found.pruned.end(),
                                         [](const RunEntry& a, const RunEntry& b) { return a.time < b.time; });
    // Only the newest pruned run matters: if it is not later than the run to undo, no other pruned
    // run is.
    if (pruned != found.pruned.end() && (!any || pruned->time > last->record.run.time))
        return {exit_undo_failed, {},
                "the run of " + time_text(pruned->time) +
                    " on these drives cannot be undone: its record was pruned to make room for newer ones\n"};
    if (!any)
        return {0, "nothing left to undo on these drives\n", {}};
    if (last->in_use)
        return {exit_undo_failed, {}, "the run of " + time_text(last->record.run.time) + " on these drives is still going\n"};

    CommandOutput output;
    std::vector<PathChange> paths = paths_changed(last->record);
    // Newest change first, so each step finds the directories it needs. If the run made C:\GAME
    // and then wrote a file in it, the file goes first and the directory after it; if it deleted a
    // file and then removed its directory, the directory is made again before the file is
    // restored. Each change belongs to one path, so no two positions are equal.
    std::sort(paths.begin(), paths.end(),
              [](const PathChange& a, const PathChange& b) { return a.last_change > b.last_change; });
    Undo undo(dos);
    for (const PathChange& path : paths)
        undo.undo(path, output);
    // The record stays unmarked, so the next undo picks the same run; paths already put back then
    // match their original and are passed over.
    if (undo.failed()) {
        output.status = exit_undo_failed;
        output.err += "the run is not undone in full; --undo again finishes it\n";
        return output;
    }
    // Kept paths do not prevent the mark: they are reported, and the run counts as undone. They
    // show only in the exit status below.
    if (const int marked = folder.mark_undone(last->name); marked < 0) {
        output.status = exit_undo_failed;
        output.err += "the run was undone, but the record could not be marked so: " + host_reason(marked) + "\n";
        return output;
    }
    output.status = undo.left_changed() ? exit_undo_left_changed : 0;
    return output;
}

// Gathers usable, pruned and damaged runs as blocks of text, each with its time, and sorts them
// together only at the end. It reads the records and changes nothing on the drives.
CommandOutput list_history(platform::HostFileSystem& host, const RecordPlace& place,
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
    // A run of unknown time is sorted as the largest possible value and so comes last. The stable
    // sort keeps equal times in the order they were added: usable records, then pruned runs, then
    // damaged ones.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.time.value_or(INT64_MAX) < b.time.value_or(INT64_MAX);
    });
    CommandOutput output;
    for (const Line& line : lines)
        output.out += line.text;
    return output;
}

}  // namespace zuz::frontend
