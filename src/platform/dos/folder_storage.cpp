#include "platform/dos/folder_storage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/ascii.h"
#include "platform/dos/dos_path.h"

namespace zuz::platform {

class FolderStorage::HostFolder final : public Folder {
public:
    explicit HostFolder(HostFd fd_) : fd(std::move(fd_)) {}
    HostFd fd;
};

class FolderStorage::HostFile final : public File {
public:
    explicit HostFile(HostFd fd_) : fd(std::move(fd_)) {}
    HostFd fd;             // none once a staged file is named, or a file closed
    std::string hidden;    // a staged file's hidden name, once it has one
};

namespace {

// ".zuz-install-" + run id + "-" + file number + ".part": this program's
// name, the run that writes it, and a suffix that says what the file is.
constexpr std::string_view hidden_prefix = ".zuz-install-";
constexpr std::string_view hidden_suffix = ".part";
constexpr std::string_view run_id_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t run_id_length = 8;
constexpr std::string_view digits = "0123456789";
// Tries at a free hidden name before the host's answer is taken.
constexpr int hidden_name_tries = 16;

// Enough for any drive the installer is given; a folder tree larger than
// this is swept only in part, which leaves at worst a hidden file.
constexpr int sweep_folder_budget = 1000;
constexpr int sweep_depth = 32;

int fd_of(const DriveStorage::Folder& folder) { return static_cast<const FolderStorage::HostFolder&>(folder).fd.get(); }
FolderStorage::HostFile& host_file(DriveStorage::File& file) { return static_cast<FolderStorage::HostFile&>(file); }
int fd_of(const DriveStorage::File& file) { return static_cast<const FolderStorage::HostFile&>(file).fd.get(); }

// A folder name that some DOS path reaches: its upper-case form is a DOS
// name as it stands (requests match names without regard to case).
bool reachable(const std::string& name)
{
    const std::string upper = ascii_upper(name);
    const std::optional<std::string> dos_name = dos_path::dos_name(name);
    return dos_name && *dos_name == upper;
}

void remove_if_stale(HostFileSystem& host, const HostFd& folder, const std::string& name)
{
    const int fd = host.open_at(folder.get(), name, O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0)
        return;
    HostFd file(host, fd);
    HostStatus status;
    if (host.file_status(file.get(), status) < 0 || !S_ISREG(status.mode))
        return;
    if (host.try_lock(file.get()) == 0)
        host.unlink(folder.get(), name, 0);
}

void sweep(HostFileSystem& host, const HostFd& folder, int depth, int& budget)
{
    if (--budget < 0)
        return;
    std::vector<HostEntry> entries;
    if (host.list(folder.get(), entries) < 0)
        return;
    for (const HostEntry& entry : entries) {
        if (entry.kind == HostEntryKind::file && is_hidden_name(entry.name)) {
            remove_if_stale(host, folder, entry.name);
        } else if (entry.kind == HostEntryKind::directory && depth < sweep_depth && reachable(entry.name)) {
            const int fd = host.open_at(folder.get(), entry.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
            if (fd >= 0)
                sweep(host, HostFd(host, fd), depth + 1, budget);
        }
    }
}

}  // namespace

HiddenNames::HiddenNames()
{
    std::uniform_int_distribution<std::size_t> pick(0, run_id_letters.size() - 1);
    for (std::size_t i = 0; i < run_id_length; ++i)
        m_run_id += run_id_letters[pick(m_random)];
}

std::string HiddenNames::next()
{
    return std::string(hidden_prefix) + m_run_id + "-" + std::to_string(++m_named) + std::string(hidden_suffix);
}

bool is_hidden_name(std::string_view name)
{
    if (!name.starts_with(hidden_prefix) || !name.ends_with(hidden_suffix))
        return false;
    name.remove_prefix(hidden_prefix.size());
    name.remove_suffix(hidden_suffix.size());
    const std::size_t dash = name.find('-');
    if (dash != run_id_length || name.substr(0, dash).find_first_not_of(run_id_letters) != std::string_view::npos)
        return false;
    const std::string_view number = name.substr(dash + 1);
    return !number.empty() && number.size() <= 10 && number.find_first_not_of(digits) == std::string_view::npos;
}

FolderStorage::FolderStorage(HostFileSystem& host, HiddenNames& hidden_names, bool write_protected)
    : m_host(host), m_hidden_names(hidden_names), m_write_protected(write_protected)
{
}

FolderStorage::~FolderStorage() = default;

int FolderStorage::open(HostFileSystem& host, HiddenNames& hidden_names, const std::string& host_folder,
                        HostFileSystem::FinalLink final_link, bool write_protected,
                        std::unique_ptr<DriveStorage>& storage)
{
    const int fd = host.open_folder(host_folder, final_link);
    if (fd < 0)
        return fd;
    std::unique_ptr<FolderStorage> opened(new FolderStorage(host, hidden_names, write_protected));
    opened->m_folder = std::make_unique<HostFolder>(HostFd(host, fd));
    if (const int result = host.file_status(fd, opened->m_identity); result < 0)
        return result;
    storage = std::move(opened);
    return 0;
}

int FolderStorage::check_present()
{
    // A folder removed from the host cannot be read any more.
    HostStatus status;
    if (const int result = m_host.file_status(m_folder->fd.get(), status); result < 0)
        return result;
    return status.links == 0 ? -ENOENT : 0;
}

int FolderStorage::open_root(std::unique_ptr<Folder>& root)
{
    const int fd = m_host.reopen(m_folder->fd.get());
    if (fd < 0)
        return fd;
    root = std::make_unique<HostFolder>(HostFd(m_host, fd));
    return 0;
}

const DriveStorage::Folder& FolderStorage::held_root() const { return *m_folder; }
int FolderStorage::try_lock() { return m_host.try_lock(m_folder->fd.get()); }
long FolderStorage::lock_holder() { return m_host.lock_holder(m_folder->fd.get()); }

void FolderStorage::remove_leftovers()
{
    if (m_write_protected)
        return;
    int budget = sweep_folder_budget;
    sweep(m_host, m_folder->fd, 0, budget);
}

// The folder's own descriptor, and its lock, go; files open on the folder
// have descriptors of their own.
void FolderStorage::take_out() { m_folder.reset(); }

int FolderStorage::list(const Folder& folder, std::vector<HostEntry>& entries)
{
    return m_host.list(fd_of(folder), entries);
}

int FolderStorage::entry_status(const Folder& folder, const std::string& name, HostStatus& status)
{
    return m_host.entry_status(fd_of(folder), name, status);
}

int FolderStorage::folder_status(const Folder& folder, HostStatus& status)
{
    return m_host.file_status(fd_of(folder), status);
}

int FolderStorage::open_folder(const Folder& parent, const std::string& name, std::unique_ptr<Folder>& folder)
{
    const int fd = m_host.open_at(fd_of(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
    if (fd < 0)
        return fd;
    folder = std::make_unique<HostFolder>(HostFd(m_host, fd));
    return 0;
}

int FolderStorage::open_file(const Folder& folder, const std::string& name, bool for_writing,
                             std::unique_ptr<File>& file)
{
    if (for_writing && m_write_protected)
        return -EROFS;
    const int fd = m_host.open_at(fd_of(folder), name, (for_writing ? O_WRONLY : O_RDONLY) | O_NOFOLLOW, 0);
    if (fd < 0)
        return fd;
    file = std::make_unique<HostFile>(HostFd(m_host, fd));
    return 0;
}

int FolderStorage::file_status(const File& file, HostStatus& status) { return m_host.file_status(fd_of(file), status); }

ssize_t FolderStorage::read(File& file, void* buffer, std::size_t size)
{
    return m_host.read(fd_of(file), buffer, size);
}

off_t FolderStorage::seek(File& file, off_t offset, int whence) { return m_host.seek(fd_of(file), offset, whence); }

int FolderStorage::set_modified_time(File& file, const timespec& time)
{
    if (m_write_protected)
        return -EROFS;
    return m_host.set_modified_time(fd_of(file), time);
}

int FolderStorage::close(std::unique_ptr<File> file) { return m_host.close(host_file(*file).fd.release()); }

// An unnamed file in the folder, or, where the host has none, a hidden one
// created there, never through a link and never over an entry that stands
// there already. Its lock tells a later run that this run is still
// writing it.
int FolderStorage::stage(const Folder& folder, std::unique_ptr<File>& file)
{
    if (m_write_protected)
        return -EROFS;
    std::string hidden;
    int fd = m_host.open_unnamed(fd_of(folder), 0666);
    if (fd == -EOPNOTSUPP || fd == -EISDIR || fd == -EINVAL) {
        fd = -EEXIST;
        for (int i = 0; i < hidden_name_tries && fd == -EEXIST; ++i) {
            hidden = m_hidden_names.next();
            fd = m_host.open_at(fd_of(folder), hidden, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        }
    }
    if (fd < 0)
        return fd;
    auto staged = std::make_unique<HostFile>(HostFd(m_host, fd));
    staged->hidden = std::move(hidden);
    m_host.try_lock(fd);
    file = std::move(staged);
    return 0;
}

ssize_t FolderStorage::write(File& file, const void* buffer, std::size_t size)
{
    if (m_write_protected)
        return -EROFS;
    return m_host.write(fd_of(file), buffer, size);
}

int FolderStorage::sync(File& file) { return m_host.sync(fd_of(file)); }
int FolderStorage::link_into_host(File& file, int host_folder_fd, const std::string& name)
{
    return m_host.link(fd_of(file), host_folder_fd, name);
}
int FolderStorage::set_permissions(File& file, mode_t mode)
{
    return m_write_protected ? -EROFS : m_host.change_mode(fd_of(file), mode);
}

// Links the file open as `fd` into the folder for a commit: under `name`
// itself in one step where it was free and still is (then `hidden` stays
// empty), else under a hidden name, to be renamed over the target.
int FolderStorage::link_for_commit(int fd, int folder_fd, const std::string& name, bool name_was_free,
                                   std::string& hidden)
{
    // A name that is still free is taken in one step, so that no crash can
    // leave the file under any other.
    if (name_was_free) {
        const int linked = m_host.link(fd, folder_fd, name);
        if (linked != -EEXIST)
            return linked;
    }
    int linked = -EEXIST;
    for (int i = 0; i < hidden_name_tries && linked == -EEXIST; ++i) {
        hidden = m_hidden_names.next();
        linked = m_host.link(fd, folder_fd, hidden);
    }
    if (linked < 0)
        hidden.clear();
    return linked;
}

int FolderStorage::commit_host_file(int host_fd, std::optional<mode_t> mode, const Folder& folder,
                                    const std::string& name, bool name_was_free)
{
    if (m_write_protected)
        return -EROFS;
    const int folder_fd = fd_of(folder);
    HostStatus file_status;
    HostStatus here;
    if (const int result = m_host.file_status(host_fd, file_status); result < 0)
        return result;
    if (const int result = m_host.file_status(folder_fd, here); result < 0)
        return result;
    if (file_status.device != here.device)
        return -EXDEV;
    if (mode)
        if (const int changed = m_host.change_mode(host_fd, *mode); changed < 0)
            return changed;
    std::string hidden;
    if (const int linked = link_for_commit(host_fd, folder_fd, name, name_was_free, hidden);
        linked < 0 || hidden.empty())
        return linked;
    const int renamed = m_host.rename(folder_fd, hidden, folder_fd, name, HostFileSystem::Replace::yes);
    if (renamed < 0)
        m_host.unlink(folder_fd, hidden, 0);
    return renamed;
}

int FolderStorage::commit(std::unique_ptr<File>& file, const Folder& folder, const std::string& name,
                          bool name_was_free)
{
    if (m_write_protected)
        return -EROFS;
    HostFile& staged = host_file(*file);
    const int folder_fd = fd_of(folder);
    if (staged.hidden.empty()) {
        if (const int linked = link_for_commit(staged.fd.get(), folder_fd, name, name_was_free, staged.hidden);
            linked < 0 || staged.hidden.empty()) {
            if (linked == 0) {
                // In place; its descriptor has nothing more to store.
                m_host.close(staged.fd.release());
                file.reset();
            }
            return linked;
        }
    }
    if (const int closed = m_host.close(staged.fd.release()); closed < 0)
        return closed;
    if (const int renamed = m_host.rename(folder_fd, staged.hidden, folder_fd, name, HostFileSystem::Replace::yes);
        renamed < 0)
        return renamed;
    file.reset();
    return 0;
}

void FolderStorage::discard(std::unique_ptr<File> file, const Folder& folder)
{
    HostFile& staged = host_file(*file);
    staged.fd.reset();
    if (!staged.hidden.empty())
        m_host.unlink(fd_of(folder), staged.hidden, 0);
}

int FolderStorage::make_folder(const Folder& parent, const std::string& name)
{
    if (m_write_protected)
        return -EROFS;
    return m_host.make_directory(fd_of(parent), name);
}

int FolderStorage::remove_file(const Folder& folder, const std::string& name)
{
    if (m_write_protected)
        return -EROFS;
    return m_host.unlink(fd_of(folder), name, 0);
}

int FolderStorage::remove_folder(const Folder& parent, const std::string& name)
{
    if (m_write_protected)
        return -EROFS;
    return m_host.unlink(fd_of(parent), name, AT_REMOVEDIR);
}

int FolderStorage::rename(const Folder& from, const std::string& from_name, const Folder& to,
                          const std::string& to_name)
{
    if (m_write_protected)
        return -EROFS;
    return m_host.rename(fd_of(from), from_name, fd_of(to), to_name, HostFileSystem::Replace::yes);
}

int FolderStorage::sync(const Folder& folder) { return m_host.sync(fd_of(folder)); }

}  // namespace zuz::platform
