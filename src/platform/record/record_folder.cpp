#include "platform/record/record_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zuz::platform::record {

namespace {

constexpr std::string_view record_prefix = "run-";
constexpr std::string_view record_suffix = ".rec";
constexpr std::string_view undone_suffix = ".undone";
constexpr std::string_view kept_suffix = ".old";
// "run-....3.back": the marker of an old file that an undo gave back.
constexpr std::string_view given_back_suffix = ".back";
constexpr std::string_view pruned_note = "pruned-runs";
// The note of pruned runs tells of the latest of them only.
constexpr std::size_t kept_notes = 200;
constexpr std::size_t largest_note = 256 * 1024;
// What the pruner reads of a record to learn its run.
constexpr std::size_t run_entry_room = 64 * 1024;
constexpr std::string_view random_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr mode_t private_folder = 0700;
constexpr mode_t private_file = 0600;

// "run-000001766649552-0000012345-ab12cd.rec": the time, then the process,
// both of fixed width, so that names sort as the runs came (runs are
// ordered by the time inside their records; the name orders runs of the
// same second).
bool is_record_name(std::string_view name)
{
    // Prefix and suffix cannot overlap, so a name that passes has at least 8 characters and the
    // length below does not go under zero. "run-.rec" leaves an empty middle and is refused.
    if (!name.starts_with(record_prefix) || !name.ends_with(record_suffix))
        return false;
    const std::string_view middle =
        name.substr(record_prefix.size(), name.size() - record_prefix.size() - record_suffix.size());
    return !middle.empty() && middle.find_first_not_of("0123456789-abcdefghijklmnopqrstuvwxyz") == std::string_view::npos;
}

std::string undone_name(const std::string& record_name)
{
    // Expects a name that ends in ".rec": "run-5-7-ab12cd.rec" gives "run-5-7-ab12cd.undone".
    return record_name.substr(0, record_name.size() - record_suffix.size()) + std::string(undone_suffix);
}

// "run-....3.old": the third old file a record keeps.
std::string kept_name(const std::string& record_name, std::size_t number)
{
    return record_name.substr(0, record_name.size() - record_suffix.size()) + '.' + std::to_string(number) +
           std::string(kept_suffix);
}

// The marker of the old file `kept` once it has been given back.
std::string given_back_name(const std::string& kept)
{
    return kept.substr(0, kept.size() - kept_suffix.size()) + std::string(given_back_suffix);
}

// Whether `name` is an old file kept by the record `record_name`, or the
// marker of one given back.
bool kept_by(std::string_view name, const std::string& record_name)
{
    const std::string_view stem = std::string_view(record_name).substr(0, record_name.size() - record_suffix.size());
    for (const std::string_view suffix : {kept_suffix, given_back_suffix}) {
        if (!name.starts_with(stem) || !name.ends_with(suffix) || name.size() <= stem.size() + 1 + suffix.size() ||
            name[stem.size()] != '.')
            continue;
        const std::string_view number = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - suffix.size());
        if (number.find_first_not_of("0123456789") == std::string_view::npos)
            return true;
    }
    return false;
}

// What is wrong with an entry of the folder for it to be trusted; empty
// when nothing is.
std::string distrust(const HostStatus& status, uid_t user, bool plain_file)
{
    if (plain_file && !S_ISREG(status.mode))
        return S_ISLNK(status.mode) ? "it is a link" : "it is not a plain file";
    if (status.owner != user)
        return "it belongs to another user";
    if ((status.mode & 0022) != 0)
        return "others can write to it";
    return {};
}

// The drives of a run as one key: runs on the same set of drives share it.
std::string drive_set(const RunEntry& run)
{
    std::vector<DrivePlace> drives = run.drives;
    std::sort(drives.begin(), drives.end(),
              [](const DrivePlace& a, const DrivePlace& b) { return a.letter < b.letter; });
    std::string key;
    for (const DrivePlace& drive : drives) {
        // A drive on an image is its volume, whatever path named it.
        const std::string& place = drive.volume.empty() ? drive.host_place : drive.volume;
        key += std::to_string(place.size()) + ':' + drive.letter + place;
    }
    return key;
}

}  // namespace

// A run whose drive is gone from the host (a demo machine removed) has
// nothing left to undo: its record is not kept for it.
bool RecordFolder::drives_exist(const RunEntry& run)
{
    return std::none_of(run.drives.begin(), run.drives.end(), [this](const DrivePlace& drive) {
        HostStatus status;
        return drive.host_place.starts_with('/') && m_host.entry_status(AT_FDCWD, drive.host_place, status) == -ENOENT;
    });
}

std::string RecordPlace::path() const
{
    std::string text = base;
    for (const std::string* part = below.data(); part != below.data() + below.size() + 1; ++part) {
        if (!text.ends_with('/'))
            text += '/';
        text += part == below.data() + below.size() ? folder_name : *part;
    }
    return text;
}

int RecordFolder::open(bool create)
{
    if (m_folder)
        return 0;
    int fd = m_host.open_folder(m_place.base, HostFileSystem::FinalLink::follow);
    if (fd < 0)
        return fd;
    HostFd folder(m_host, fd);
    const auto enter = [&](const std::string& name, int no_follow) {
        bool made = false;
        if (create) {
            const int result = m_host.make_directory(folder.get(), name);
            if (result < 0 && result != -EEXIST)
                return result;
            made = result == 0;
            // A folder made is lasting once its parent is synced: without
            // that a power cut could take the record away with it while the
            // changes it records stay.
            if (made)
                if (const int synced = m_host.sync(folder.get()); synced < 0)
                    return synced;
        }
        const int opened = m_host.open_at(folder.get(), name, O_RDONLY | O_DIRECTORY | no_follow, 0);
        if (opened < 0)
            return opened;
        folder = HostFd(m_host, opened);
        if (made)
            m_host.change_mode(folder.get(), private_folder);
        return 0;
    };
    for (const std::string& part : m_place.below)
        if (const int result = enter(part, 0); result < 0)
            return result;
    if (const int result = enter(m_place.folder_name, O_NOFOLLOW); result < 0)
        return result;
    HostStatus status;
    if (const int result = m_host.file_status(folder.get(), status); result < 0)
        return result;
    if (status.owner != m_place.user)
        return refuse("the folder belongs to another user");
    // A run narrows its own folder; an undo only reads a folder nobody else
    // could have written in.
    if (create && (status.mode & 0077) != 0) {
        if (const int result = m_host.change_mode(folder.get(), private_folder); result < 0)
            return result;
    } else if ((status.mode & 0022) != 0) {
        return refuse("others can write to the folder");
    }
    m_folder = std::move(folder);
    return 0;
}

int RecordFolder::refuse(std::string reason)
{
    m_refusal = std::move(reason);
    return -EPERM;
}

int RecordFolder::open_owned(const std::string& name, HostFd& file)
{
    const int fd = m_host.open_at(m_folder.get(), name, O_RDONLY | O_NOFOLLOW, 0);
    if (fd == -ELOOP)
        return refuse("it is a link");
    if (fd < 0)
        return fd;
    file = HostFd(m_host, fd);
    HostStatus status;
    if (const int result = m_host.file_status(file.get(), status); result < 0)
        return result;
    if (const std::string reason = distrust(status, m_place.user, true); !reason.empty())
        return refuse(reason);
    return 0;
}

int RecordFolder::record_names(std::vector<std::string>& names)
{
    names.clear();
    std::vector<HostEntry> entries;
    if (const int result = m_host.list(m_folder.get(), entries); result < 0)
        return result;
    for (HostEntry& entry : entries)
        if (is_record_name(entry.name))
            names.push_back(std::move(entry.name));
    return 0;
}

namespace {

// Reads `out.size()` bytes from `offset` on, fewer only at the end.
std::int64_t read_at(HostFileSystem& host, int fd, std::uint64_t offset, std::span<char> out)
{
    if (host.seek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return -EIO;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t count = host.read(fd, out.data() + done, out.size() - done);
        if (count < 0)
            return count;
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace

int RecordFolder::decode(const std::string& name, Contents contents, DecodedRecord& decoded, HostFd* kept)
{
    HostFd file;
    if (const int result = open_owned(name, file); result < 0)
        return result;
    const off_t size = m_host.seek(file.get(), 0, SEEK_END);
    if (size < 0)
        return static_cast<int>(size);
    const int fd = file.get();
    const RecordReader read = [this, fd](std::uint64_t offset, std::span<char> out) {
        return read_at(m_host, fd, offset, out);
    };
    int error = 0;
    decoded = decode_record(read, static_cast<std::uint64_t>(size), contents, &error);
    if (error < 0)
        return error;
    // The old files kept beside it are checked against their digests too,
    // but for those an undo of the run has given back already.
    for (std::size_t index = 0; contents != Contents::skip && decoded.state == DecodedRecord::State::sound &&
                                index < decoded.record.stored.size();
         ++index) {
        StoredChange& stored = decoded.record.stored[index];
        if (!stored.old_bytes || stored.old_bytes->file.empty())
            continue;
        // The marker comes once the file stands in its place: whatever its
        // record's name still shows (an undo cut short before it let go of
        // it), the file is the user's now.
        HostStatus marker;
        if (const int marked = m_host.entry_status(m_folder.get(), given_back_name(stored.old_bytes->file), marker);
            marked == 0) {
            stored.old_bytes->given_back = true;
            continue;
        } else if (marked != -ENOENT) {
            return marked;
        }
        ContentHash hash;
        const int result = read_stored(file, *stored.old_bytes, [&hash](std::string_view block) {
            hash.add(block);
            return true;
        });
        if (result < 0 && result != -ENOENT && result != -EPERM)
            return result;
        if (result < 0 || hash.finish() != *stored.old_digest) {
            decoded.state = DecodedRecord::State::damaged;
            decoded.reason = "the old bytes change entry " + std::to_string(index + 1) + " keeps in " +
                             stored.old_bytes->file + " are damaged";
            if (result == -EPERM)
                decoded.reason = "the old bytes change entry " + std::to_string(index + 1) + " keeps in " +
                                 stored.old_bytes->file + " cannot be trusted: " + refusal();
            else if (result == -ENOENT)
                decoded.reason = "the old bytes change entry " + std::to_string(index + 1) + " keeps in " +
                                 stored.old_bytes->file + " are gone";
        }
    }
    if (kept)
        *kept = std::move(file);
    return 0;
}

int RecordFolder::read_stored(const HostFd& file, StoredBytes stored, const std::function<bool(std::string_view)>& take)
{
    HostFd kept;
    if (!stored.file.empty()) {
        // An old file kept as it is: all of it.
        if (const int result = open_owned(stored.file, kept); result < 0)
            return result;
        const off_t size = m_host.seek(kept.get(), 0, SEEK_END);
        if (size < 0)
            return static_cast<int>(size);
        stored = StoredBytes{0, static_cast<std::uint64_t>(size)};
    }
    const int fd = kept ? kept.get() : file.get();
    std::vector<char> block(256 * 1024);
    for (std::uint64_t done = 0; done < stored.size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), stored.size - done));
        const std::int64_t count = read_at(m_host, fd, stored.offset + done, std::span(block.data(), want));
        if (count < 0)
            return static_cast<int>(count);
        if (static_cast<std::size_t>(count) != want)
            return -EIO;
        done += want;
        if (!take(std::string_view(block.data(), want)))
            return 0;
    }
    return 0;
}

bool RecordFolder::in_use(const std::string& name)
{
    const int fd = m_host.open_at(m_folder.get(), name, O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;
    HostFd file(m_host, fd);
    // Only a lock held elsewhere counts as in use; a record that cannot be opened, or a lock that
    // fails in another way, gives false.
    return m_host.try_lock(file.get()) == -EWOULDBLOCK;
}

int RecordFolder::undone(const std::string& name, bool& result)
{
    HostStatus status;
    const int found = m_host.entry_status(m_folder.get(), undone_name(name), status);
    result = found >= 0;
    if (found == -ENOENT)
        return 0;
    if (found < 0)
        return found;
    // A marker planted by someone else would hide a run from its undo.
    if (const std::string reason = distrust(status, m_place.user, true); !reason.empty())
        return refuse(reason.starts_with("it ") ? "its undone mark " + reason.substr(3)
                                                : "others can write to its undone mark");
    return 0;
}

int RecordFolder::pruned_runs(std::vector<RunEntry>& runs)
{
    runs.clear();
    HostFd file;
    const int opened = open_owned(std::string(pruned_note), file);
    if (opened == -ENOENT)
        return 0;
    if (opened < 0)
        return opened;
    std::string text;
    std::array<char, 16 * 1024> block;
    while (text.size() <= largest_note) {
        const ssize_t count = m_host.read(file.get(), block.data(), block.size());
        if (count < 0)
            return static_cast<int>(count);
        if (count == 0)
            break;
        text.append(block.data(), static_cast<std::size_t>(count));
    }
    runs = decode_pruned(text);
    return 0;
}

int RecordFolder::open_kept(const StoredBytes& stored, HostFd& file)
{
    if (stored.file.empty() || stored.given_back)
        return -ENOENT;
    return open_owned(stored.file, file);
}

void RecordFolder::give_back(const std::string& kept)
{
    // The marker first, lastingly: a kept file that is gone without it is
    // a damaged record's.
    if (make_marker(given_back_name(kept)) < 0)
        return;
    if (m_host.unlink(m_folder.get(), kept, 0) == 0)
        m_host.sync(m_folder.get());
}

int RecordFolder::mark_undone(const std::string& name) { return make_marker(undone_name(name)); }

// An empty file `name` in the folder, lastingly; 0 too where one stands.
int RecordFolder::make_marker(const std::string& name)
{
    const int fd = m_host.open_at(m_folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, private_file);
    if (fd == -EEXIST)
        return 0;
    if (fd < 0)
        return fd;
    HostFd marker(m_host, fd);
    if (const int result = m_host.sync(marker.get()); result < 0)
        return result;
    marker.reset();
    return m_host.sync(m_folder.get());
}

int RecordFolder::start_record(std::int64_t time, unsigned process, const std::string& first, HostFd& file,
                               std::string& started)
{
    std::uniform_int_distribution<std::size_t> pick(0, random_letters.size() - 1);
    int fd = -EEXIST;
    std::string name;
    for (int tries = 0; tries < 16 && fd == -EEXIST; ++tries) {
        std::array<char, 40> stamp{};
        std::snprintf(stamp.data(), stamp.size(), "%015lld-%010u-", static_cast<long long>(time), process);
        name = std::string(record_prefix) + stamp.data();
        for (int i = 0; i < 6; ++i)
            name += random_letters[pick(m_random)];
        name += record_suffix;
        fd = m_host.open_at(m_folder.get(), name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW,
                            private_file);
    }
    if (fd < 0)
        return fd;
    HostFd record(m_host, fd);
    // Held while the run lives: an undo leaves a record alone while its run
    // may still add to it.
    m_host.try_lock(record.get());
    int result = append(record, first);
    if (result >= 0)
        result = m_host.sync(m_folder.get());
    if (result < 0) {
        // Its change is not made, so the record has nothing to keep.
        record.reset();
        m_host.unlink(m_folder.get(), name, 0);
        return result;
    }
    file = std::move(record);
    started = name;
    prune(name);
    return 0;
}

void RecordFolder::settle_kept(std::vector<std::string>& names)
{
    std::erase_if(names, [this](const std::string& name) {
        const int fd = m_host.open_at(m_folder.get(), name, O_RDONLY | O_NOFOLLOW, 0);
        if (fd < 0)
            return fd == -ENOENT;
        HostFd kept(m_host, fd);
        HostStatus status;
        if (m_host.file_status(kept.get(), status) < 0 || status.links != 1)
            return false;
        return m_host.change_mode(kept.get(), private_file) >= 0;
    });
}

int RecordFolder::keep_old(const PlannedChange& change, const std::string& name)
{
    if (!change.keep_old)
        return -EOPNOTSUPP;
    if (const int result = change.keep_old(m_folder.get(), name); result < 0)
        return result;
    // Kept only as a file of the user's own that nobody else can write,
    // and once its name is lasting.
    HostFd kept;
    int result = open_owned(name, kept);
    if (result >= 0)
        result = m_host.sync(m_folder.get());
    if (result < 0)
        m_host.unlink(m_folder.get(), name, 0);
    return result;
}

int RecordFolder::append(const HostFd& file, std::string_view text)
{
    if (const int result = write_all(m_host, file.get(), text.data(), text.size()); result < 0)
        return result;
    return m_host.sync(file.get());
}

int RecordFolder::prune(const std::string& keep)
{
    std::vector<std::string> names;
    if (const int result = record_names(names); result < 0)
        return result;
    std::vector<HostEntry> entries;
    if (const int result = m_host.list(m_folder.get(), entries); result < 0)
        return result;
    // The old files a record keeps, and their bytes.
    const auto kept_of = [&](const std::string& record_name, std::int64_t* bytes) {
        std::vector<std::string> kept;
        for (const HostEntry& entry : entries)
            if (kept_by(entry.name, record_name)) {
                kept.push_back(entry.name);
                HostStatus status;
                HostFd file;
                if (bytes && open_owned(entry.name, file) >= 0 && m_host.file_status(file.get(), status) >= 0)
                    if (const off_t size = m_host.seek(file.get(), 0, SEEK_END); size > 0)
                        *bytes += size;
            }
        return kept;
    };
    struct Candidate {
        std::string name;
        RunEntry run;
        std::string drives;
        bool undone = false;
        std::int64_t size = 0;
    };
    std::vector<Candidate> candidates;
    const auto head = std::make_unique_for_overwrite<char[]>(run_entry_room);
    for (const std::string& name : names) {
        if (name == keep)
            continue;
        // A record that cannot be read, or whose run cannot be told, is
        // never removed: an undo tells it.
        HostFd file;
        if (open_owned(name, file) < 0)
            continue;
        Candidate candidate{name, {}, {}, false, m_host.seek(file.get(), 0, SEEK_END)};
        if (candidate.size < 0 || m_host.seek(file.get(), 0, SEEK_SET) != 0)
            continue;
        const ssize_t count = m_host.read(file.get(), head.get(), run_entry_room);
        if (count < 0)
            continue;
        std::optional<RunEntry> run = decode_run_of(std::string_view(head.get(), static_cast<std::size_t>(count)));
        if (!run || undone(name, candidate.undone) < 0)
            continue;
        candidate.run = std::move(*run);
        candidate.drives = drive_set(candidate.run);
        kept_of(name, &candidate.size);
        candidates.push_back(std::move(candidate));
    }
    // Newest first, by the time each record holds.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.run.time != b.run.time ? a.run.time > b.run.time : a.name > b.name;
    });
    // A record's whole reading, once at most: for the records that may be
    // kept for their drives and those that go before they were undone.
    const auto decoded_record = [this](const std::string& name) {
        DecodedRecord decoded;
        if (decode(name, Contents::check, decoded) < 0)
            decoded = DecodedRecord{};
        return decoded;
    };
    std::vector<std::string> newest_of_set;
    std::size_t count = 1;  // the new record
    std::int64_t bytes = 0;
    for (const Candidate& candidate : candidates) {
        ++count;
        bytes += candidate.size;
        std::optional<DecodedRecord> decoded;
        if (!candidate.undone &&
            std::find(newest_of_set.begin(), newest_of_set.end(), candidate.drives) == newest_of_set.end() &&
            drives_exist(candidate.run)) {
            // The newest run of its drives that has something to undo.
            decoded = decoded_record(candidate.name);
            if (decoded->state == DecodedRecord::State::sound && !decoded->record.changes.empty()) {
                newest_of_set.push_back(candidate.drives);
                continue;
            }
        }
        if (count <= kept_records && bytes <= kept_bytes)
            continue;
        const int fd = m_host.open_at(m_folder.get(), candidate.name, O_RDONLY | O_NOFOLLOW, 0);
        if (fd < 0)
            continue;
        HostFd file(m_host, fd);
        // A record still being written belongs to a run that is going on.
        if (m_host.try_lock(file.get()) != 0)
            continue;
        if (!candidate.undone) {
            // One that cannot be read whole is kept, for an undo to tell;
            // one whose run changed something is noted before it goes, with
            // the drives it changed.
            if (!decoded)
                decoded = decoded_record(candidate.name);
            if (decoded->state != DecodedRecord::State::sound)
                continue;
            RunEntry run{decoded->record.run.time, {}};
            for (const DrivePlace& drive : decoded->record.run.drives)
                if (std::any_of(decoded->record.changes.begin(), decoded->record.changes.end(),
                                [&drive](const PlannedChange& change) {
                                    return !change.path.empty() && change.path[0] == drive.letter;
                                }))
                    run.drives.push_back(drive);
            if (!run.drives.empty() && note_pruned({run}) < 0)
                continue;
        }
        m_host.unlink(m_folder.get(), undone_name(candidate.name), 0);
        m_host.unlink(m_folder.get(), candidate.name, 0);
        for (const std::string& kept : kept_of(candidate.name, nullptr))
            m_host.unlink(m_folder.get(), kept, 0);
    }
    return 0;
}

// Adds to the note of pruned runs: the note is written anew beside the old
// one, synced, and put in its place, so that it is whole at any crash.
int RecordFolder::note_pruned(const std::vector<RunEntry>& runs)
{
    std::vector<RunEntry> noted;
    if (const int result = pruned_runs(noted); result < 0)
        return result;
    noted.insert(noted.end(), runs.begin(), runs.end());
    if (noted.size() > kept_notes)
        noted.erase(noted.begin(), noted.end() - static_cast<std::ptrdiff_t>(kept_notes));
    std::string text(pruned_header);
    for (const RunEntry& run : noted)
        text += encode_run(run);
    const std::string name = std::string(pruned_note) + ".new";
    m_host.unlink(m_folder.get(), name, 0);
    const int fd = m_host.open_at(m_folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, private_file);
    if (fd < 0)
        return fd;
    HostFd note(m_host, fd);
    if (const int result = append(note, text); result < 0)
        return result;
    note.reset();
    if (const int result =
            m_host.rename(m_folder.get(), name, m_folder.get(), std::string(pruned_note), HostFileSystem::Replace::yes);
        result < 0)
        return result;
    return m_host.sync(m_folder.get());
}

RunRecord::RunRecord(HostFileSystem& host, RecordPlace place, RunEntry run, unsigned process)
    : m_folder(host, std::move(place)), m_run(std::move(run)), m_process(process)
{
}

bool RunRecord::wants_old_bytes(std::string_view path) const
{
    // before_changes adds a path once its change is synced, so old bytes are wanted only until the
    // first change of that path is recorded.
    return std::find(m_known_paths.begin(), m_known_paths.end(), path) == m_known_paths.end();
}

bool RunRecord::before_changes(std::span<const PlannedChange> changes)
{
    if (!m_failure.empty())
        return false;
    if (m_finished)
        return false;
    if (!m_unsettled.empty())
        m_folder.settle_kept(m_unsettled);
    int result = 0;
    if (!m_file) {
        // A new record starts with its header and the run.
        result = m_folder.open(true);
        const std::string run = encode_run(m_run);
        if (result >= 0)
            result = m_folder.start_record(m_run.time, m_process, std::string(record_header) + run, m_file, m_name);
        if (result >= 0) {
            m_lines.add(record_header);
            m_lines.add_entry(run);
        }
    }
    for (const PlannedChange& change : changes) {
        if (result < 0)
            break;
        const auto write_piece = [this](std::string_view piece) { return this->write_piece(piece); };
        // An old file is kept as it is where it can be, else copied.
        std::string kept;
        if (change.keep_old && change.read_old && !change.old_bytes && wants_old_bytes(change.path)) {
            kept = kept_name(m_name, m_kept + 1);
            if (m_folder.keep_old(change, kept) >= 0) {
                ++m_kept;
                m_unsettled.push_back(kept);
            } else {
                kept.clear();
            }
        }
        const StreamResult streamed = stream_change(change, write_piece, result, m_lines, kept.empty() ? nullptr : &kept);
        if (streamed != StreamResult::written && !kept.empty())
            m_folder.drop_kept(kept);
        if (streamed == StreamResult::old_bytes_unreadable) {
            m_failure = "the old bytes of " + change.path + " could not be read for the undo record, so nothing "
                        "more was changed";
            return false;
        }
        // Each entry synced before the next is written: a power cut keeps
        // the sectors of unsynced writes in any order, and may tear only
        // the last entry, never one that another follows.
        if (result >= 0)
            result = m_folder.host().sync(m_file.get());
    }
    if (result < 0) {
        const std::string reason = result == -ENOTDIR || result == -ELOOP ? "it is a link or no folder"
                                   : result == -EPERM && !m_folder.refusal().empty() ? m_folder.refusal()
                                                                                      : std::strerror(-result);
        m_failure = "the undo record in " + m_folder.place().path() + " could not be written (" + reason +
                    "), so nothing more was changed";
        return false;
    }
    for (const PlannedChange& change : changes)
        if (wants_old_bytes(change.path))
            m_known_paths.push_back(change.path);
    return true;
}

int RunRecord::write_piece(std::string_view piece)
{
    return write_all(m_folder.host(), m_file.get(), piece.data(), piece.size());
}

void RunRecord::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_unsettled.empty())
        m_folder.settle_kept(m_unsettled);
    // A record that failed may end in a torn entry: it gets no end mark,
    // which would make that entry damage.
    if (!m_file || !m_failure.empty())
        return;
    m_folder.append(m_file, encode_end(m_lines));
}

}  // namespace zuz::platform::record
