#include "platform/image/fat_volume.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace zuz::platform::image {

namespace {

// These bases set the inode numbers of directories and new files apart from those of existing
// files, which are counted from the place of their directory entry.
constexpr std::uint64_t directory_id_base = std::uint64_t{1} << 40;
constexpr std::uint64_t new_file_id_base = std::uint64_t{1} << 48;

// Rounds up: with clusters of 4096 bytes, 4097 bytes take 2 and 0 bytes take none.
std::uint64_t clusters_for(std::uint64_t bytes, std::uint32_t cluster_bytes)
{
    return (bytes + cluster_bytes - 1) / cluster_bytes;
}

}  // namespace

FatVolume::FatVolume(std::unique_ptr<BlockDevice> disk, const VolumeLayout& layout, WriteAccess access,
                     dev_t device)
    : m_disk(std::make_unique<Slice>(std::move(disk), 0, layout.volume_bytes())), m_layout(layout),
      m_table(*m_disk, m_layout), m_access(access), m_device(device)
{
}

int FatVolume::fail(int result)
{
    m_table.forget();
    forget_directories();
    // A table sector changed by another writer: the request fails as the
    // disk's own trouble, a general failure.
    return result == -ESTALE ? -EIO : result;
}

void FatVolume::begin_request()
{
    m_table.begin_request();
    forget_directories();
    // Another writer may have set FAT32's count of free clusters again.
    m_info_cleared = false;
}

FatVolume::Directory FatVolume::root() const
{
    return Directory{m_layout.kind == FatKind::fat32 ? m_layout.root_cluster : 0};
}

FatVolume::Entry FatVolume::entry_of(const Directory& directory, const Contents& contents, const Item& item) const
{
    const EntryView entry = contents.entry(item);
    Entry found;
    found.name = item.name;
    found.directory = entry.directory();
    if (found.directory) {
        found.id = directory_id_base + entry.first_cluster();
    } else {
        found.read_only = (entry.attributes() & attribute::read_only) != 0;
        found.id = entry_offset(directory, contents, item.index) / entry_bytes + 1;
        found.modified = host_time_of_stamp(entry.stamp());
    }
    return found;
}

int FatVolume::list(const Directory& directory, std::vector<Entry>& entries)
{
    entries.clear();
    std::shared_ptr<const Contents> contents;
    if (const int result = read_directory(directory, contents); result < 0)
        return result;
    entries.resize(contents->items.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].name = contents->items[i].name;
        entries[i].directory = contents->entry(contents->items[i]).directory();
    }
    return 0;
}

int FatVolume::read_item(const Directory& directory, const std::string& name,
                         std::shared_ptr<const Contents>& contents, const Item*& item)
{
    if (const int result = read_directory(directory, contents); result < 0)
        return result;
    item = contents->find(name);
    return item ? 0 : -ENOENT;
}

int FatVolume::look_up(const Directory& directory, const std::string& name, Entry& entry)
{
    std::shared_ptr<const Contents> contents;
    const Item* item = nullptr;
    if (const int result = read_item(directory, name, contents, item); result < 0)
        return result;
    entry = entry_of(directory, *contents, *item);
    return 0;
}

int FatVolume::enter(const Directory& parent, const std::string& name, Directory& directory)
{
    std::shared_ptr<const Contents> contents;
    const Item* item = nullptr;
    if (const int result = read_item(parent, name, contents, item); result < 0)
        return result;
    const EntryView entry = contents->entry(*item);
    if (!entry.directory())
        return -ENOTDIR;
    // A subdirectory can never be the root, nor start at cluster 0.
    if (entry.first_cluster() == 0 || (m_layout.kind == FatKind::fat32 && entry.first_cluster() == m_layout.root_cluster))
        return -EIO;
    directory.first_cluster = entry.first_cluster();
    return 0;
}

int FatVolume::open_chain(const Contents& contents, const Item& item, std::shared_ptr<Chain>& chain)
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
    return chain->clusters.size() == needed ? 0 : -EIO;
}

int FatVolume::open(const Directory& parent, const std::string& name, bool for_writing, File& file)
{
    std::shared_ptr<const Contents> held;
    const Item* item = nullptr;
    if (const int result = read_item(parent, name, held, item); result < 0)
        return result;
    const Contents& contents = *held;
    if (contents.entry(*item).directory())
        return -EISDIR;
    if (for_writing && m_access == WriteAccess::read_only)
        return -EROFS;
    File opened;
    opened.m_directory = parent;
    opened.m_entry_index = item->index;
    opened.m_id = entry_offset(parent, contents, item->index) / entry_bytes + 1;
    if (const int result = open_chain(contents, *item, opened.m_chain); result < 0)
        return result;
    file = std::move(opened);
    return 0;
}

int FatVolume::stage(bool read_only, File& file)
{
    if (const int result = prepare_write(); result < 0)
        return result;
    File staged;
    staged.m_staged = true;
    staged.m_id = new_file_id_base + m_next_id++;
    staged.m_chain = std::make_shared<Chain>();
    if (read_only)
        staged.m_chain->attributes |= attribute::read_only;
    file = std::move(staged);
    return 0;
}

int FatVolume::make_directory(const Directory& parent, const std::string& name)
{
    const std::optional<ShortName> stored = stored_name(name);
    if (!stored)
        return -EINVAL;
    if (const int result = prepare_write(); result < 0)
        return result;
    std::shared_ptr<const Contents> contents;
    if (const int result = read_directory(parent, contents); result < 0)
        return result;
    if (contents->find(name))
        return -EEXIST;
    // Where its entry goes, and the clusters it takes, before anything is
    // written: a refusal leaves the volume as it was.
    Slot slot;
    if (const int result = find_slot(parent, *contents, slot); result < 0)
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
    return put_entry(parent, *contents, slot.index, entry);
}

int FatVolume::remove(const Directory& parent, const std::string& name, bool directory)
{
    if (const int result = prepare_write(); result < 0)
        return result;
    std::shared_ptr<const Contents> held;
    if (const int result = read_directory(parent, held); result < 0)
        return result;
    const Contents& contents = *held;
    const Item* item = contents.find(name);
    if (!item)
        return -ENOENT;
    const EntryView entry = contents.entry(*item);
    if (entry.directory() != directory)
        return entry.directory() ? -EISDIR : -ENOTDIR;
    if (entry.directory()) {
        // An empty directory: its entry goes in one write, then its
        // clusters are freed (a crash between leaves them lost, no more).
        std::shared_ptr<const Contents> inside;
        if (const int result = read_directory(Directory{entry.first_cluster()}, inside); result < 0)
            return result;
        if (!inside->items.empty())
            return -ENOTEMPTY;
        if (const int result = free_entries(parent, contents, *item); result < 0)
            return result;
        if (m_disk->flush() == 0)
            free_chain(inside->chain);
        return 0;
    }
    std::shared_ptr<Chain> chain;
    if (const int result = open_chain(contents, *item, chain); result < 0)
        return result;
    if (const int result = free_entries(parent, contents, *item); result < 0)
        return result;
    // The file is gone once its freed entry is on the disk: only then are
    // its clusters free there. Clusters that cannot be freed stay lost.
    if (m_disk->flush() == 0)
        free_chain(chain->clusters);
    return 0;
}

int FatVolume::put_in_place(const Directory& directory, const std::string& name, const Chain& chain, bool replace,
                            const Moved* moved)
{
    const std::optional<ShortName> stored = stored_name(name);
    if (!stored)
        return -EINVAL;
    std::shared_ptr<const Contents> contents;
    if (const int result = read_directory(directory, contents); result < 0)
        return result;
    const Item* target = contents->find(name);
    if (target && !replace)
        return -EEXIST;
    std::shared_ptr<Chain> old_chain;
    Slot slot;
    std::vector<std::uint32_t> grown;
    if (target) {
        if (contents->entry(*target).directory())
            return -EISDIR;
        if (const int result = open_chain(*contents, *target, old_chain); result < 0)
            return result;
    } else {
        if (const int result = find_slot(directory, *contents, slot); result < 0)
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
        if (freed && m_disk->read_at(entry_offset(directory, *contents, index), now) == 0 &&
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
        if (const int result = put_entry(directory, *contents, slot.index, entry); result < 0)
            return put_back(result, slot.index, entry);
        return 0;
    }
    // One write: the replaced file's long-name entries go free and its short
    // entry takes the new file's clusters, under the name it had. The file
    // keeps being hidden or system, and is archive as any file written.
    const EntryView old_entry = contents->entry(*target);
    std::vector<std::uint8_t> bytes = contents->without_long_name(*target);
    const std::span<std::uint8_t> entry = std::span(bytes).last(entry_bytes);
    entry[11] = static_cast<std::uint8_t>(chain.attributes | attribute::archive |
                                          (old_entry.attributes() & (attribute::hidden | attribute::system)));
    set_first_cluster(entry, first);
    set_size(entry, chain.size);
    set_stamp(entry, stamp);
    if (const int result = write_entries(directory, *contents, target->first_index, bytes); result < 0)
        return put_back(result, target->index, entry);
    // The file is replaced. The new entry must be on the disk before the old
    // clusters are free there, or a power cut could leave the old entry on
    // free clusters; old clusters that cannot be freed stay lost.
    if (m_disk->flush() == 0)
        free_chain(old_chain->clusters);
    return 0;
}

int FatVolume::rename(const Directory& from, const std::string& from_name, const Directory& to,
                      const std::string& to_name)
{
    if (const int result = prepare_write(); result < 0)
        return result;
    std::shared_ptr<const Contents> held;
    if (const int result = read_directory(from, held); result < 0)
        return result;
    const Contents& contents = *held;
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
    if (const int result = open_chain(contents, *item, chain); result < 0)
        return result;
    // The old entry goes only once the new place is sure, and before the
    // new entry is written: no moment has two entries on one chain.
    const Moved moved{from, &contents, item};
    return put_in_place(to, to_name, *chain, true, &moved);
}

int FatVolume::commit(File& staged, const Directory& directory, const std::string& name, bool replace)
{
    if (!staged.m_staged || staged.m_chain->named)
        return -EINVAL;
    if (staged.m_chain->broken)
        return -EIO;
    // A file is committed when it is closed, which may be long after the
    // request that opened it: its directory is read as it is now.
    forget_directories();
    if (const int result = prepare_write(); result < 0)
        return result;
    if (const int result = put_in_place(directory, name, *staged.m_chain, replace); result < 0)
        return result;
    staged.m_chain->named = true;
    return 0;
}

ssize_t FatVolume::read(File& file, void* buffer, std::size_t size)
{
    const Chain& chain = *file.m_chain;
    if (file.m_position >= chain.size)
        return 0;
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, chain.size - file.m_position));
    const std::uint64_t index = file.m_position / m_layout.cluster_bytes;
    const std::uint64_t offset = file.m_position % m_layout.cluster_bytes;
    // As far as the clusters follow each other on the disk.
    std::size_t run = 1;
    while (index + run < chain.clusters.size() && chain.clusters[index + run] == chain.clusters[index] + run)
        ++run;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, run * std::uint64_t{m_layout.cluster_bytes} - offset));
    if (const int result = m_disk->read_at(m_layout.cluster_offset(chain.clusters[index]) + offset,
                                           std::span(static_cast<std::uint8_t*>(buffer), count));
        result < 0)
        return result;
    file.m_position += count;
    return static_cast<ssize_t>(count);
}

ssize_t FatVolume::write(File& file, const void* buffer, std::size_t size)
{
    if (!file.m_staged || file.m_chain->named)
        return -EBADF;
    Chain& chain = *file.m_chain;
    if (chain.broken)
        return -EIO;
    if (file.m_position + size > 0xFFFFFFFFu)
        return -EFBIG;
    // Past the end: the bytes between are zeros, not what the clusters held.
    if (file.m_position > chain.size) {
        const std::uint64_t target = file.m_position;
        const std::vector<std::uint8_t> zeros(64 * 1024, 0);
        file.m_position = chain.size;
        while (file.m_position < target) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), target - file.m_position));
            if (const ssize_t result = write(file, zeros.data(), piece); result < 0)
                return result;
        }
    }
    const std::uint64_t end = file.m_position + size;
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
        result = write_clusters(chain.clusters, static_cast<std::size_t>(file.m_position / m_layout.cluster_bytes),
                                file.m_position % m_layout.cluster_bytes, bytes);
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
    file.m_position = end;
    chain.size = static_cast<std::uint32_t>(std::max<std::uint64_t>(chain.size, end));
    return static_cast<ssize_t>(size);
}

off_t FatVolume::seek(File& file, off_t offset, int whence)
{
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(file.m_position);
    else if (whence == SEEK_END)
        base = static_cast<off_t>(file.m_chain->size);
    else if (whence != SEEK_SET)
        return -EINVAL;
    if (base + offset < 0)
        return -EINVAL;
    file.m_position = static_cast<std::uint64_t>(base + offset);
    return static_cast<off_t>(file.m_position);
}

FatVolume::Entry FatVolume::status(const File& file) const
{
    Entry entry;
    entry.id = file.m_id;
    entry.read_only = (file.m_chain->attributes & attribute::read_only) != 0;
    if (file.m_chain->named)
        entry.modified = host_time_of_stamp(file.m_chain->stamp);
    return entry;
}

int FatVolume::set_modified_time(File& file, const timespec& time)
{
    if (file.m_staged)
        return -EPERM;
    if (const int result = prepare_write(); result < 0)
        return result;
    std::shared_ptr<const Contents> held;
    if (const int result = read_directory(file.m_directory, held); result < 0)
        return result;
    const Contents& contents = *held;
    const std::size_t at = file.m_entry_index * entry_bytes;
    if (at + entry_bytes > contents.bytes.size())
        return -EIO;
    std::array<std::uint8_t, entry_bytes> entry;
    std::copy_n(contents.bytes.begin() + static_cast<std::ptrdiff_t>(at), entry_bytes, entry.begin());
    const std::uint32_t stamp = stamp_of_host_time(time);
    set_stamp(entry, stamp);
    if (const int result = write_entries(file.m_directory, contents, file.m_entry_index, entry); result < 0)
        return fail(result);
    file.m_chain->stamp = stamp;
    return 0;
}

int FatVolume::set_read_only(File& file, bool read_only)
{
    if (!file.m_staged || file.m_chain->named)
        return -EPERM;
    std::uint8_t& attributes = file.m_chain->attributes;
    attributes = read_only ? attributes | attribute::read_only : attributes & ~attribute::read_only;
    return 0;
}

void FatVolume::drop(File& file)
{
    const std::shared_ptr<Chain> chain = std::move(file.m_chain);
    if (!file.m_staged || !chain)
        return;
    file.m_staged = false;
    // A chain whose table writes failed may be half in the table: its
    // clusters are left as lost clusters rather than freed blindly.
    if (chain->named || chain->broken || chain->clusters.empty())
        return;
    // The clusters are this run's own: when another writer has changed the
    // table sectors they stand in meanwhile, they are freed in the table as
    // it is now.
    if (free_chain(chain->clusters) < 0)
        free_chain(chain->clusters);
    chain->clusters.clear();
}

}  // namespace zuz::platform::image
