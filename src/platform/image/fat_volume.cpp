#include "platform/image/fat_volume.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace zuz::platform::image {

namespace {

constexpr std::uint64_t directory_id_base = std::uint64_t{1} << 40;
constexpr std::uint64_t new_file_id_base = std::uint64_t{1} << 48;

// A name the DOS layer gives a file only for the moments it is being
// written; it never reaches the disk.
bool memory_only_name(const std::string& name) { return name.size() > 2 && name[0] == '.'; }

std::uint64_t clusters_for(std::uint64_t bytes, std::uint32_t cluster_bytes)
{
    return (bytes + cluster_bytes - 1) / cluster_bytes;
}

}  // namespace

FatVolume::FatVolume(std::unique_ptr<BlockDevice> disk, const VolumeLayout& layout, WriteAccess access,
                     dev_t device, int fd_base)
    : m_disk(std::make_unique<Slice>(std::move(disk), 0, layout.volume_bytes())), m_layout(layout),
      m_table(*m_disk, m_layout), m_access(access), m_device(device), m_fd_base(fd_base)
{
}

int FatVolume::fail(int result)
{
    m_table.forget();
    // A table sector changed by another writer: the request fails as the
    // disk's own trouble, a general failure.
    return result == -ESTALE ? -EIO : result;
}

void FatVolume::begin_request()
{
    m_table.begin_request();
    // Another writer may have set FAT32's count of free clusters again.
    m_info_cleared = false;
}

FatVolume::Handle* FatVolume::handle(int fd)
{
    const auto found = m_handles.find(fd);
    return found == m_handles.end() ? nullptr : &found->second;
}

FatVolume::Handle* FatVolume::directory_handle(int fd)
{
    Handle* found = handle(fd);
    return found && found->kind == Handle::Kind::directory ? found : nullptr;
}

int FatVolume::add_handle(Handle handle)
{
    if (m_handles.size() >= static_cast<std::size_t>(fd_span))
        return -EMFILE;
    while (m_handles.contains(m_fd_base + m_next_fd))
        m_next_fd = (m_next_fd + 1) % fd_span;
    const int fd = m_fd_base + m_next_fd;
    m_next_fd = (m_next_fd + 1) % fd_span;
    m_handles.emplace(fd, std::move(handle));
    return fd;
}

int FatVolume::open_root()
{
    Handle root;
    root.directory.first_cluster = m_layout.kind == FatKind::fat32 ? m_layout.root_cluster : 0;
    root.id = directory_id_base + root.directory.first_cluster;
    return add_handle(std::move(root));
}

int FatVolume::open_folder(const std::string&, FinalLink) { return -EOPNOTSUPP; }

int FatVolume::entry_status(int directory_fd, const std::string& name, HostStatus& status)
{
    Handle* directory = directory_handle(directory_fd);
    if (!directory)
        return -EBADF;
    Contents contents;
    if (const int result = read_directory(directory->directory, contents); result < 0)
        return result;
    const Item* item = contents.find(name);
    if (!item)
        return -ENOENT;
    const EntryView entry = contents.entry(*item);
    status.device = m_device;
    status.links = 1;
    if (entry.directory()) {
        status.mode = S_IFDIR | 0755;
        status.inode = directory_id_base + entry.first_cluster();
    } else {
        status.mode = S_IFREG | ((entry.attributes() & attribute::read_only) != 0 ? 0444 : 0644);
        status.inode = entry_offset(directory->directory, contents, item->index) / entry_bytes + 1;
        status.modified = host_time_of_stamp(entry.stamp());
    }
    return 0;
}

int FatVolume::reopen(int directory_fd)
{
    Handle* directory = directory_handle(directory_fd);
    if (!directory)
        return -EBADF;
    return add_handle(*directory);
}

int FatVolume::open_file(const Directory& directory, const Contents& contents, const Item& item,
                         std::shared_ptr<Chain>& chain)
{
    const EntryView entry = contents.entry(item);
    chain = std::make_shared<Chain>();
    chain->size = entry.size();
    chain->attributes = entry.attributes();
    chain->stamp = entry.stamp();
    chain->named = true;
    const std::uint64_t needed = clusters_for(chain->size, m_layout.cluster_bytes);
    if (needed == 0)
        return entry.first_cluster() == 0 ? 0 : -EIO;
    if (const int result = read_chain(entry.first_cluster(), needed, chain->clusters); result < 0)
        return result;
    (void)directory;
    return chain->clusters.size() == needed ? 0 : -EIO;
}

int FatVolume::open_at(int directory_fd, const std::string& name, int flags, mode_t)
{
    Handle* directory = directory_handle(directory_fd);
    if (!directory)
        return -EBADF;
    const Directory parent = directory->directory;
    Contents contents;
    if (const int result = read_directory(parent, contents); result < 0)
        return result;
    const Item* item = contents.find(name);
    if (!item)
        return (flags & O_CREAT) != 0 ? -EOPNOTSUPP : -ENOENT;
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0)
        return -EEXIST;
    const EntryView entry = contents.entry(*item);
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    if (entry.directory()) {
        if (writing)
            return -EISDIR;
        if ((flags & O_DIRECTORY) == 0)
            return -EISDIR;
        Handle opened;
        opened.directory.first_cluster = entry.first_cluster();
        if (opened.directory.first_cluster == m_layout.root_cluster && m_layout.kind == FatKind::fat32)
            return -EIO;  // a subdirectory can never be the root
        opened.id = directory_id_base + opened.directory.first_cluster;
        if (opened.directory.first_cluster == 0)
            return -EIO;
        return add_handle(std::move(opened));
    }
    if ((flags & O_DIRECTORY) != 0)
        return -ENOTDIR;
    if (writing && m_access == WriteAccess::read_only)
        return -EROFS;
    if ((flags & O_TRUNC) != 0)
        return -EOPNOTSUPP;
    Handle opened;
    opened.kind = Handle::Kind::file;
    opened.directory = parent;
    opened.entry_index = item->index;
    opened.id = entry_offset(parent, contents, item->index) / entry_bytes + 1;
    if (const int result = open_file(parent, contents, *item, opened.chain); result < 0)
        return result;
    return add_handle(std::move(opened));
}

int FatVolume::open_unnamed(int directory_fd, mode_t mode)
{
    Handle* directory = directory_handle(directory_fd);
    if (!directory)
        return -EBADF;
    if (const int result = prepare_write(); result < 0)
        return result;
    Handle opened;
    opened.kind = Handle::Kind::new_file;
    opened.directory = directory->directory;
    opened.id = new_file_id_base + m_next_id++;
    opened.chain = std::make_shared<Chain>();
    if ((mode & 0200) == 0)
        opened.chain->attributes |= attribute::read_only;
    return add_handle(std::move(opened));
}

int FatVolume::list(int directory_fd, std::vector<HostEntry>& entries)
{
    entries.clear();
    Handle* directory = directory_handle(directory_fd);
    if (!directory)
        return -EBADF;
    Contents contents;
    if (const int result = read_directory(directory->directory, contents); result < 0)
        return result;
    for (const Item& item : contents.items) {
        const EntryView entry = contents.entry(item);
        entries.push_back(HostEntry{item.name, entry.directory() ? HostEntryKind::directory : HostEntryKind::file});
    }
    return 0;
}

int FatVolume::make_directory(int directory_fd, const std::string& name)
{
    Handle* directory = directory_handle(directory_fd);
    if (!directory)
        return -EBADF;
    const Directory parent = directory->directory;
    const std::optional<ShortName> stored = stored_name(name);
    if (!stored)
        return -EINVAL;
    if (const int result = prepare_write(); result < 0)
        return result;
    Contents contents;
    if (const int result = read_directory(parent, contents); result < 0)
        return result;
    if (contents.find(name))
        return -EEXIST;
    // Where its entry goes, and the clusters it takes, before anything is
    // written: a refusal leaves the volume as it was.
    Slot slot;
    if (const int result = find_slot(parent, contents, slot); result < 0)
        return result;
    std::vector<std::uint32_t> cluster;
    if (const int result = allocate(1, cluster); result < 0)
        return fail(result);
    std::vector<std::uint32_t> grown;
    if (slot.grows)
        if (const int result = allocate(1, grown); result < 0)
            return fail(result);
    const std::uint32_t stamp = dos_stamp_now();
    std::vector<std::uint8_t> bytes(m_layout.cluster_bytes, 0);
    ShortName dot;
    dot.fill(' ');
    dot[0] = '.';
    const auto self = make_entry(dot, attribute::directory, cluster[0], 0, stamp);
    dot[1] = '.';
    const std::uint32_t parent_cluster =
        m_layout.kind == FatKind::fat32 && parent.first_cluster == m_layout.root_cluster ? 0 : parent.first_cluster;
    const auto up = make_entry(dot, attribute::directory, parent_cluster, 0, stamp);
    std::copy(self.begin(), self.end(), bytes.begin());
    std::copy(up.begin(), up.end(), bytes.begin() + entry_bytes);
    if (const int result = write_clusters(cluster, 0, 0, bytes); result < 0)
        return fail(result);
    if (slot.grows) {
        if (const int result = grow_directory(contents, grown[0]); result < 0)
            return result;
    } else if (const int result = m_table.flush(); result < 0) {
        return fail(result);
    }
    // "." and ".." and the cluster's place in the table are on the disk
    // before an entry points there.
    if (const int result = m_disk->flush(); result < 0)
        return fail(result);
    const auto entry = make_entry(*stored, attribute::directory, cluster[0], 0, stamp);
    return put_entry(parent, contents, slot.index, entry);
}

int FatVolume::unlink(int directory_fd, const std::string& name, int flags)
{
    Handle* directory = directory_handle(directory_fd);
    if (!directory)
        return -EBADF;
    const Directory parent = directory->directory;
    if (const auto pending = m_pending.find({parent.first_cluster, name}); pending != m_pending.end()) {
        const std::shared_ptr<Chain> chain = pending->second;
        m_pending.erase(pending);
        release(*chain);
        return 0;
    }
    if (const int result = prepare_write(); result < 0)
        return result;
    Contents contents;
    if (const int result = read_directory(parent, contents); result < 0)
        return result;
    const Item* item = contents.find(name);
    if (!item)
        return -ENOENT;
    const EntryView entry = contents.entry(*item);
    if (entry.directory() != ((flags & AT_REMOVEDIR) != 0))
        return entry.directory() ? -EISDIR : -ENOTDIR;
    if (entry.directory()) {
        // An empty directory: its entry goes in one write, then its
        // clusters are freed (a crash between leaves them lost, no more).
        Contents inside;
        if (const int result = read_directory(Directory{entry.first_cluster()}, inside); result < 0)
            return result;
        if (!inside.items.empty())
            return -ENOTEMPTY;
        if (const int result = free_entries(parent, contents, *item); result < 0)
            return result;
        if (m_disk->flush() == 0)
            free_chain(inside.chain);
        return 0;
    }
    std::shared_ptr<Chain> chain;
    if (const int result = open_file(parent, contents, *item, chain); result < 0)
        return result;
    if (const int result = free_entries(parent, contents, *item); result < 0)
        return result;
    // The file is gone once its freed entry is on the disk: only then are
    // its clusters free there. Clusters that cannot be freed stay lost.
    if (m_disk->flush() == 0)
        free_chain(chain->clusters);
    return 0;
}

int FatVolume::commit(const Directory& directory, const std::string& name, const Chain& chain, Replace replace,
                      const Moved* moved)
{
    const std::optional<ShortName> stored = stored_name(name);
    if (!stored)
        return -EINVAL;
    Contents contents;
    if (const int result = read_directory(directory, contents); result < 0)
        return result;
    const Item* target = contents.find(name);
    if (target && replace == Replace::no)
        return -EEXIST;
    std::shared_ptr<Chain> old_chain;
    Slot slot;
    std::vector<std::uint32_t> grown;
    if (target) {
        if (contents.entry(*target).directory())
            return -EISDIR;
        if (const int result = open_file(directory, contents, *target, old_chain); result < 0)
            return result;
    } else {
        if (const int result = find_slot(directory, contents, slot); result < 0)
            return result;
        if (slot.grows)
            if (const int result = allocate(1, grown); result < 0)
                return fail(result);
    }
    // Nothing can refuse now but the disk. A directory grows first: an
    // empty cluster more changes no file.
    if (slot.grows)
        if (const int result = grow_directory(contents, grown[0]); result < 0)
            return result;
    // A moved file's entries, as they were and as freed: where the new
    // short entry cannot be written, the file gets its old one back if the
    // disk still takes writes; but never where the failed write reached
    // the disk after all, or where that cannot be read: two entries on one
    // chain would be worse than lost clusters.
    std::optional<Contents> freed;
    std::vector<std::uint8_t> kept;
    const auto put_back = [&](int failed, std::size_t index, std::span<const std::uint8_t> entry) {
        std::vector<std::uint8_t> now(entry_bytes);
        if (freed && m_disk->read_at(entry_offset(directory, contents, index), now) == 0 &&
            !std::equal(now.begin(), now.end(), entry.begin()))
            write_entries(moved->directory, *freed, moved->item->first_index, kept);
        return failed;
    };
    if (moved) {
        // A file moved within one directory leaves entries that `contents`
        // still shows in use; they are no slot and no target.
        if (const int result = free_entries(moved->directory, *moved->contents, *moved->item); result < 0)
            return result;
        const Item& item = *moved->item;
        const auto from = moved->contents->bytes.begin() + static_cast<std::ptrdiff_t>(item.first_index * entry_bytes);
        kept.assign(from, from + static_cast<std::ptrdiff_t>((item.index + 1 - item.first_index) * entry_bytes));
        freed = *moved->contents;
        for (std::size_t i = item.first_index; i <= item.index; ++i)
            freed->bytes[i * entry_bytes] = free_mark;
        // The old entry is gone on the disk too before the new one is
        // written, or a power cut could keep both on one chain.
        if (const int result = m_disk->flush(); result < 0) {
            write_entries(moved->directory, *freed, item.first_index, kept);
            return result;
        }
    }
    const std::uint32_t stamp = dos_stamp_now();
    const std::uint32_t first = chain.clusters.empty() ? 0 : chain.clusters[0];
    if (!target) {
        const auto entry = make_entry(*stored, chain.attributes, first, chain.size, stamp);
        if (const int result = put_entry(directory, contents, slot.index, entry); result < 0)
            return put_back(result, slot.index, entry);
        return 0;
    }
    // One write: the replaced file's long-name entries go free and its short
    // entry takes the new file's clusters, under the name it had. The file
    // keeps being hidden or system, and is archive as any file written.
    const EntryView old_entry = contents.entry(*target);
    std::vector<std::uint8_t> bytes = contents.without_long_name(*target);
    const std::span<std::uint8_t> entry = std::span(bytes).last(entry_bytes);
    entry[11] = static_cast<std::uint8_t>(chain.attributes | attribute::archive |
                                          (old_entry.attributes() & (attribute::hidden | attribute::system)));
    set_first_cluster(entry, first);
    set_size(entry, chain.size);
    set_stamp(entry, stamp);
    if (const int result = write_entries(directory, contents, target->first_index, bytes); result < 0)
        return put_back(result, target->index, entry);
    // The file is replaced. The new entry must be on the disk before the old
    // clusters are free there, or a power cut could leave the old entry on
    // free clusters; old clusters that cannot be freed stay lost.
    if (m_disk->flush() == 0)
        free_chain(old_chain->clusters);
    return 0;
}

int FatVolume::rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
                      const std::string& to_name, Replace replace)
{
    Handle* from_handle = directory_handle(from_directory_fd);
    Handle* to_handle = directory_handle(to_directory_fd);
    if (!from_handle || !to_handle)
        return -EBADF;
    const Directory from = from_handle->directory;
    const Directory to = to_handle->directory;
    if (memory_only_name(to_name))
        return -EINVAL;
    if (const int result = prepare_write(); result < 0)
        return result;
    if (const auto pending = m_pending.find({from.first_cluster, from_name}); pending != m_pending.end()) {
        const std::shared_ptr<Chain> chain = pending->second;
        if (const int result = commit(to, to_name, *chain, replace); result < 0)
            return result;
        chain->named = true;
        m_pending.erase(pending);
        return 0;
    }
    Contents contents;
    if (const int result = read_directory(from, contents); result < 0)
        return result;
    const Item* item = contents.find(from_name);
    if (!item)
        return -ENOENT;
    const std::optional<ShortName> stored = stored_name(to_name);
    if (!stored)
        return -EINVAL;
    const EntryView entry = contents.entry(*item);
    if (from.first_cluster == to.first_cluster) {
        if (from_name == to_name)
            return 0;
        const Item* target = contents.find(to_name);
        if (!target) {
            // In place: the long name goes, the short name changes, in one
            // write.
            std::vector<std::uint8_t> bytes = contents.without_long_name(*item);
            std::copy(stored->begin(), stored->end(), bytes.end() - entry_bytes);
            return write_entries(from, contents, item->first_index, bytes);
        }
    }
    if (entry.directory())
        return -EOPNOTSUPP;
    std::shared_ptr<Chain> chain;
    if (const int result = open_file(from, contents, *item, chain); result < 0)
        return result;
    // The old entry goes only once the new place is sure, and before the
    // new entry is written: no moment has two entries on one chain.
    const Moved moved{from, &contents, item};
    return commit(to, to_name, *chain, replace, &moved);
}

int FatVolume::link(int fd, int to_directory_fd, const std::string& to_name)
{
    Handle* file = handle(fd);
    Handle* directory = directory_handle(to_directory_fd);
    if (!file || !directory)
        return -EBADF;
    if (file->kind != Handle::Kind::new_file || file->chain->named)
        return -EOPNOTSUPP;
    if (file->chain->broken)
        return -EIO;
    const Directory to = directory->directory;
    if (memory_only_name(to_name)) {
        const auto key = std::make_pair(to.first_cluster, to_name);
        if (m_pending.contains(key))
            return -EEXIST;
        m_pending.emplace(key, file->chain);
        return 0;
    }
    if (const int result = commit(to, to_name, *file->chain, Replace::no); result < 0)
        return result;
    file->chain->named = true;
    return 0;
}

ssize_t FatVolume::read(int fd, void* buffer, std::size_t size)
{
    Handle* file = handle(fd);
    if (!file || file->kind == Handle::Kind::directory)
        return file ? -EISDIR : -EBADF;
    const Chain& chain = *file->chain;
    if (file->position >= chain.size)
        return 0;
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, chain.size - file->position));
    const std::uint64_t index = file->position / m_layout.cluster_bytes;
    const std::uint64_t offset = file->position % m_layout.cluster_bytes;
    // As far as the clusters follow each other on the disk.
    std::size_t run = 1;
    while (index + run < chain.clusters.size() && chain.clusters[index + run] == chain.clusters[index] + run)
        ++run;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, run * std::uint64_t{m_layout.cluster_bytes} - offset));
    if (const int result = m_disk->read_at(m_layout.cluster_offset(chain.clusters[index]) + offset,
                                           std::span(static_cast<std::uint8_t*>(buffer), count));
        result < 0)
        return result;
    file->position += count;
    return static_cast<ssize_t>(count);
}

ssize_t FatVolume::write(int fd, const void* buffer, std::size_t size)
{
    Handle* file = handle(fd);
    if (!file || file->kind != Handle::Kind::new_file || file->chain->named)
        return file && file->kind == Handle::Kind::directory ? -EISDIR : -EBADF;
    Chain& chain = *file->chain;
    if (chain.broken)
        return -EIO;
    if (file->position + size > 0xFFFFFFFFu)
        return -EFBIG;
    // Past the end: the bytes between are zeros, not what the clusters held.
    if (file->position > chain.size) {
        const std::uint64_t target = file->position;
        const std::vector<std::uint8_t> zeros(64 * 1024, 0);
        file->position = chain.size;
        while (file->position < target) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), target - file->position));
            if (const ssize_t result = write(fd, zeros.data(), piece); result < 0)
                return result;
        }
    }
    const std::uint64_t end = file->position + size;
    if (end > 0xFFFFFFFFu)
        return -EFBIG;
    const std::uint64_t needed = clusters_for(end, m_layout.cluster_bytes);
    const std::size_t had = chain.clusters.size();
    if (needed > had)
        if (const int result = allocate(static_cast<std::size_t>(needed - had), chain.clusters); result < 0) {
            // Nothing of this write reached the disk: the file stays as it was.
            chain.clusters.resize(had);
            fail(result);
            chain.broken = result != -ENOSPC;
            return result;
        }
    // The data first, into clusters the table still shows free on the disk;
    // then their chain.
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(buffer), size);
    int result = needed > had ? m_table.check_unchanged() : 0;
    if (result == 0)
        result = write_clusters(chain.clusters, static_cast<std::size_t>(file->position / m_layout.cluster_bytes),
                                file->position % m_layout.cluster_bytes, bytes);
    if (result == 0)
        result = m_table.flush();
    if (result < 0) {
        // Another writer changed the table: this write's clusters never
        // reach it, and the file stays as it was.
        if (result == -ESTALE)
            chain.clusters.resize(had);
        else
            chain.broken = true;
        return fail(result);
    }
    file->position = end;
    chain.size = static_cast<std::uint32_t>(std::max<std::uint64_t>(chain.size, end));
    return static_cast<ssize_t>(size);
}

off_t FatVolume::seek(int fd, off_t offset, int whence)
{
    Handle* file = handle(fd);
    if (!file || file->kind == Handle::Kind::directory)
        return file ? -EISDIR : -EBADF;
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(file->position);
    else if (whence == SEEK_END)
        base = static_cast<off_t>(file->chain->size);
    else if (whence != SEEK_SET)
        return -EINVAL;
    if (base + offset < 0)
        return -EINVAL;
    file->position = static_cast<std::uint64_t>(base + offset);
    return static_cast<off_t>(file->position);
}

int FatVolume::sync(int fd)
{
    if (!handle(fd))
        return -EBADF;
    return m_disk->flush();
}

int FatVolume::file_status(int fd, HostStatus& status)
{
    Handle* found = handle(fd);
    if (!found)
        return -EBADF;
    status.device = m_device;
    status.inode = found->id;
    status.links = found->kind == Handle::Kind::new_file && !found->chain->named ? 0 : 1;
    if (found->kind == Handle::Kind::directory)
        status.mode = S_IFDIR | 0755;
    else
        status.mode = S_IFREG | ((found->chain->attributes & attribute::read_only) != 0 ? 0444 : 0644);
    if (found->kind != Handle::Kind::directory && found->chain->named)
        status.modified = host_time_of_stamp(found->chain->stamp);
    return 0;
}

int FatVolume::set_modified_time(int fd, const timespec& time)
{
    Handle* found = handle(fd);
    if (!found)
        return -EBADF;
    if (found->kind != Handle::Kind::file)
        return -EPERM;
    if (const int result = prepare_write(); result < 0)
        return result;
    Contents contents;
    if (const int result = read_directory(found->directory, contents); result < 0)
        return result;
    const std::size_t at = found->entry_index * entry_bytes;
    if (at + entry_bytes > contents.bytes.size())
        return -EIO;
    std::array<std::uint8_t, entry_bytes> entry;
    std::copy_n(contents.bytes.begin() + static_cast<std::ptrdiff_t>(at), entry_bytes, entry.begin());
    const std::uint32_t stamp = stamp_of_host_time(time);
    set_stamp(entry, stamp);
    if (const int result = write_entries(found->directory, contents, found->entry_index, entry); result < 0)
        return fail(result);
    found->chain->stamp = stamp;
    return 0;
}

int FatVolume::change_mode(int fd, mode_t mode)
{
    Handle* found = handle(fd);
    if (!found)
        return -EBADF;
    if (found->kind != Handle::Kind::new_file || found->chain->named)
        return -EPERM;
    std::uint8_t& attributes = found->chain->attributes;
    attributes = (mode & 0200) != 0 ? attributes & ~attribute::read_only : attributes | attribute::read_only;
    return 0;
}

int FatVolume::try_lock(int fd) { return handle(fd) ? 0 : -EBADF; }

void FatVolume::release(Chain& chain)
{
    // A chain whose table writes failed may be half in the table: its
    // clusters are left as lost clusters rather than freed blindly.
    if (chain.named || chain.broken || chain.clusters.empty())
        return;
    // The clusters are this run's own: when another writer has changed the
    // table sectors they stand in meanwhile, they are freed in the table as
    // it is now.
    if (free_chain(chain.clusters) < 0)
        free_chain(chain.clusters);
    chain.clusters.clear();
}

int FatVolume::close(int fd)
{
    const auto found = m_handles.find(fd);
    if (found == m_handles.end())
        return -EBADF;
    std::shared_ptr<Chain> chain = found->second.kind == Handle::Kind::new_file ? found->second.chain : nullptr;
    m_handles.erase(found);
    // A new file that has no name and none in memory is gone.
    if (chain && chain.use_count() == 1)
        release(*chain);
    return 0;
}

}  // namespace zuz::platform::image
