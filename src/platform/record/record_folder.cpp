/*
 * Keeps undo records in a private host folder and writes the record of the current run.
 * RunRecord::before_changes drives the writing: at the first change it opens the folder, and
 * start_record creates and syncs a new file and prunes old ones; then each batch of changes is
 * written and synced before the caller may go on. Other RecordFolder methods list, read and mark
 * records by name. They work through m_folder, so open must have succeeded first, and errors
 * travel as negated errno values.
 */
#include "platform/record/record_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuz::platform::record {

namespace {

constexpr std::string_view record_prefix = "run-";
constexpr std::string_view record_suffix = ".rec";
constexpr std::string_view undone_suffix = ".undone";
constexpr std::string_view random_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr mode_t private_folder = 0700;
constexpr mode_t private_file = 0600;

// "run-000001766649552-12345-ab12cd.rec": the time first, so that names sort
// as the runs came.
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

}  // namespace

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
    // Goes one folder down. Each name is resolved from the folder just opened, so the path is not
    // walked again from the top. With `create`, a folder that stands already is no error.
    const auto enter = [&](const std::string& name, int no_follow) {
        bool made = false;
        if (create) {
            const int result = m_host.make_directory(folder.get(), name);
            if (result < 0 && result != -EEXIST)
                return result;
            made = result == 0;
        }
        const int opened = m_host.open_at(folder.get(), name, O_RDONLY | O_DIRECTORY | no_follow, 0);
        if (opened < 0)
            return opened;
        folder = HostFd(m_host, opened);
        // PosixFileSystem makes a folder with 0777 less the umask, so a new one is narrowed here;
        // a folder of `below` that was there before keeps its mode.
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
    // 0755 & 0077 is 0055, so such a folder is narrowed, while 0700 gives 0. Opening without
    // `create` changes no mode.
    if (create && (status.mode & 0077) != 0)
        if (const int result = m_host.change_mode(folder.get(), private_folder); result < 0)
            return result;
    m_folder = std::move(folder);
    return 0;
}

int RecordFolder::record_names(std::vector<std::string>& names)
{
    names.clear();
    std::vector<HostEntry> entries;
    if (const int result = m_host.list(m_folder.get(), entries); result < 0)
        return result;
    for (HostEntry& entry : entries)
        if (entry.kind == HostEntryKind::file && is_record_name(entry.name))
            names.push_back(std::move(entry.name));
    // Sorting as text sorts by time because start_record pads the time with zeros to 15 digits.
    std::sort(names.begin(), names.end());
    return 0;
}

int RecordFolder::read(const std::string& name, std::string& text)
{
    const int fd = m_host.open_at(m_folder.get(), name, O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0)
        return fd;
    HostFd file(m_host, fd);
    HostStatus status;
    if (const int result = m_host.file_status(file.get(), status); result < 0)
        return result;
    // O_NOFOLLOW keeps out links but not folders or devices, so the type of the opened file is
    // checked too.
    if (!S_ISREG(status.mode))
        return -EINVAL;
    text.clear();
    std::array<char, 64 * 1024> block;
    for (;;) {
        const ssize_t count = m_host.read(file.get(), block.data(), block.size());
        if (count < 0)
            return static_cast<int>(count);
        if (count == 0)
            return 0;
        text.append(block.data(), static_cast<std::size_t>(count));
    }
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
    // A missing marker is an answer and no failure; a positive status is cut to 0.
    return found == -ENOENT ? 0 : std::min(found, 0);
}

int RecordFolder::mark_undone(const std::string& name)
{
    const int fd = m_host.open_at(m_folder.get(), undone_name(name), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                  private_file);
    if (fd == -EEXIST)
        return 0;
    if (fd < 0)
        return fd;
    HostFd marker(m_host, fd);
    if (const int result = m_host.sync(marker.get()); result < 0)
        return result;
    marker.reset();
    // Syncing the marker does not make its name in the folder last; that takes a sync of the
    // folder itself.
    return m_host.sync(m_folder.get());
}

int RecordFolder::start_record(std::int64_t time, unsigned process, const std::string& first, HostFd& file)
{
    std::uniform_int_distribution<std::size_t> pick(0, random_letters.size() - 1);
    int fd = -EEXIST;
    std::string name;
    // Only a taken name leads to another try with new random letters; after 16 tries the -EEXIST
    // is returned.
    for (int tries = 0; tries < 16 && fd == -EEXIST; ++tries) {
        std::array<char, 40> stamp{};
        std::snprintf(stamp.data(), stamp.size(), "%015lld-%u-", static_cast<long long>(time), process);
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
    prune(name);
    return 0;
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
    std::size_t count = 0;
    std::int64_t bytes = 0;
    // Goes from the newest back. The record to keep counts towards kept_records but not towards
    // kept_bytes. With older records of 30, 30 and 10 MiB, the first two sum to 60 and stay, and
    // the third makes 70 and is up for removal. The sum never shrinks, so whatever is older is
    // over the limit too.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        ++count;
        if (*name == keep)
            continue;
        const int fd = m_host.open_at(m_folder.get(), *name, O_RDONLY | O_NOFOLLOW, 0);
        if (fd < 0)
            continue;
        HostFd file(m_host, fd);
        const off_t size = m_host.seek(file.get(), 0, SEEK_END);
        bytes += size > 0 ? size : 0;
        if (count <= kept_records && bytes <= kept_bytes)
            continue;
        // A record still being written belongs to a run that is going on.
        if (m_host.try_lock(file.get()) != 0)
            continue;
        m_host.unlink(m_folder.get(), undone_name(*name), 0);
        m_host.unlink(m_folder.get(), *name, 0);
    }
    return 0;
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
    // A failure is final for the run: later calls stop here without touching the record.
    if (!m_failure.empty())
        return false;
    int result = 0;
    if (!m_file) {
        // A new record starts with its header and the run.
        result = m_folder.open(true);
        if (result >= 0)
            result = m_folder.start_record(m_run.time, m_process,
                                           std::string(record_header) + encode_run(m_run), m_file);
    }
    for (const PlannedChange& change : changes) {
        if (result < 0)
            break;
        // Pieces go out without a sync of their own. The one sync after the loop covers the whole
        // batch and must come before true is returned, since the caller may then change the files.
        const auto write_piece = [this](std::string_view piece) {
            return write_all(m_folder.host(), m_file.get(), piece.data(), piece.size());
        };
        const StreamResult streamed = stream_change(change, write_piece, result);
        if (streamed == StreamResult::old_bytes_unreadable) {
            m_failure = "the old bytes of " + change.path + " could not be read for the undo record, so nothing "
                        "more was changed";
            return false;
        }
    }
    if (result >= 0)
        result = m_folder.host().sync(m_file.get());
    if (result < 0) {
        // With O_NOFOLLOW and O_DIRECTORY, open fails with one of these two codes on a link or a
        // plain file.
        const std::string reason =
            result == -ENOTDIR || result == -ELOOP ? "it is a link or no folder" : std::strerror(-result);
        m_failure = "the undo record in " + m_folder.place().path() + " could not be written (" + reason +
                    "), so nothing more was changed";
        return false;
    }
    // Noted only after the sync succeeded. Asking again for each change keeps a path that comes
    // twice in the batch from being added twice.
    for (const PlannedChange& change : changes)
        if (wants_old_bytes(change.path))
            m_known_paths.push_back(change.path);
    return true;
}

}  // namespace zuz::platform::record
