// The volume's storage: chains read from the FAT, directories read and
// their entries written, clusters taken and freed, each in the order that
// the top of fat_volume.h gives.
#include <algorithm>
#include <cerrno>

#include "platform/image/bytes.h"
#include "platform/image/fat_volume.h"

namespace zuz::platform::image {

namespace {

// Where FSInfo keeps FAT32's count of free clusters, and after it the hint
// of the next free one.
constexpr std::size_t fat32_info_free_count = 0x1E8;

// What directories' buffers are kept for the next request's reads: as many
// as a deep walk reads, but no more bytes in all than this.
constexpr std::size_t spare_directory_bytes = 256 * 1024;

}  // namespace

// Each cluster is range-checked before its link is looked up, and joins the chain before its link
// is known, so on success the chain holds every cluster in order, the last one included. A first
// cluster of 0 is an error here, not an empty chain. The limit also ends a chain that loops: with
// a limit of 2 and links 5, 6, 5, the third step gives -EIO. After a failure the chain keeps the
// part already followed.
int FatVolume::read_chain(std::uint32_t first, std::uint64_t limit_clusters, std::vector<std::uint32_t>& chain)
{
    chain.clear();
    std::uint32_t cluster = first;
    while (true) {
        if (cluster < 2 || cluster > m_layout.last_cluster() || chain.size() >= limit_clusters)
            return -EIO;
        chain.push_back(cluster);
        Link link;
        if (const int result = m_table.get(cluster, link); result < 0)
            return result;
        if (link.kind == LinkKind::end)
            return 0;
        if (link.kind != LinkKind::next)
            return -EIO;
        cluster = link.next;
    }
}

int FatVolume::read_directory(const Directory& directory, std::shared_ptr<const Contents>& contents)
{
    for (auto kept = m_directories.rbegin(); kept != m_directories.rend(); ++kept)
        if ((*kept)->first_cluster == directory.first_cluster) {
            contents = *kept;
            return 0;
        }
    // A spare buffer, best the one this directory had in the last request,
    // which fits it again.
    std::shared_ptr<Contents> read;
    if (m_spare_directories.empty()) {
        read = std::make_shared<Contents>();
    } else {
        auto spare = std::find_if(m_spare_directories.rbegin(), m_spare_directories.rend(),
                                  [&](const auto& kept) { return kept->first_cluster == directory.first_cluster; });
        if (spare == m_spare_directories.rend())
            spare = m_spare_directories.rbegin();
        read = std::move(*spare);
        m_spare_directories.erase(std::next(spare).base());
        m_spare_bytes -= read->bytes.capacity();
    }
    read->first_cluster = directory.first_cluster;
    if (directory.first_cluster == 0) {
        read->chain.clear();
        read->bytes.resize(std::size_t{m_layout.root_entries} * entry_bytes);
        if (const int result = m_disk->read_at(m_layout.root_offset(), read->bytes); result < 0)
            return result;
    } else {
        const std::uint64_t limit =
            std::max<std::uint64_t>(1, max_directory_entries * entry_bytes / m_layout.cluster_bytes);
        if (const int result = read_chain(directory.first_cluster, limit, read->chain); result < 0)
            return result;
        read->bytes.resize(read->chain.size() * m_layout.cluster_bytes);
        // Clusters that follow each other on the disk are read at once.
        for (std::size_t i = 0; i < read->chain.size();) {
            std::size_t run = 1;
            while (i + run < read->chain.size() && read->chain[i + run] == read->chain[i] + run)
                ++run;
            const std::span<std::uint8_t> part(read->bytes.data() + i * m_layout.cluster_bytes,
                                               run * m_layout.cluster_bytes);
            if (const int result = m_disk->read_at(m_layout.cluster_offset(read->chain[i]), part); result < 0)
                return result;
            i += run;
        }
    }
    items(*read, read->items);
    m_directories.push_back(read);
    contents = std::move(read);
    return 0;
}

void FatVolume::forget_directories()
{
    for (std::shared_ptr<Contents>& kept : m_directories)
        if (kept.use_count() == 1 && m_spare_bytes + kept->bytes.capacity() <= spare_directory_bytes) {
            m_spare_bytes += kept->bytes.capacity();
            m_spare_directories.push_back(std::move(kept));
        }
    m_directories.clear();
}

void FatVolume::items(const Contents& contents, std::vector<Item>& found) const
{
    found.clear();
    std::size_t long_start = 0;
    std::size_t long_count = 0;
    const std::size_t count = contents.bytes.size() / entry_bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const EntryView entry{std::span(contents.bytes).subspan(i * entry_bytes, entry_bytes)};
        if (entry.end())
            break;
        if (entry.free()) {
            long_count = 0;
            continue;
        }
        if (entry.long_name()) {
            if ((entry.order() & 0x40) != 0 || long_count == 0) {
                long_start = i;
                long_count = 0;
            }
            ++long_count;
            continue;
        }
        Item item;
        item.index = i;
        item.first_index = i;
        if (long_count > 0) {
            const std::uint8_t sum = name_checksum(entry.name());
            bool attached = true;
            for (std::size_t j = long_start; j < i; ++j)
                attached = attached &&
                           EntryView{std::span(contents.bytes).subspan(j * entry_bytes, entry_bytes)}.checksum() == sum;
            if (attached)
                item.first_index = long_start;
        }
        long_count = 0;
        if (entry.label())
            continue;
        item.name = display_name(entry.name());
        if (item.name == "." || item.name == "..")
            continue;
        found.push_back(std::move(item));
    }
}

// The comparison is exact, so the name must be spelled as display_name gives it. Of duplicates the
// first wins. The pointer leads into items and is void once the directory is read again into the
// same contents.
const FatVolume::Item* FatVolume::Contents::find(const std::string& name) const
{
    for (const Item& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

EntryView FatVolume::Contents::entry(const Item& item) const
{
    return EntryView{std::span(bytes).subspan(item.index * entry_bytes, entry_bytes)};
}

// Works on a copy of the item's entries; nothing is written here. The loop stops short of the last
// entry, the short one: for entries 4 to 6 the bytes at 0 and 32 are marked and the entry at 64
// stays as it was.
std::vector<std::uint8_t> FatVolume::Contents::without_long_name(const Item& item) const
{
    std::vector<std::uint8_t> run(bytes.begin() + static_cast<std::ptrdiff_t>(item.first_index * entry_bytes),
                                  bytes.begin() + static_cast<std::ptrdiff_t>((item.index + 1) * entry_bytes));
    for (std::size_t at = 0; at + entry_bytes < run.size(); at += entry_bytes)
        run[at] = free_mark;
    return run;
}

// The index counts entries from the directory's start and must lie within the chain. With
// 2048-byte clusters, 64 entries each, index 70 is entry 6 of the chain's second cluster, 192
// bytes into it.
std::uint64_t FatVolume::entry_offset(const Directory& directory, const Contents& contents, std::size_t index) const
{
    if (directory.first_cluster == 0)
        return m_layout.root_offset() + index * entry_bytes;
    const std::size_t per_cluster = m_layout.cluster_bytes / entry_bytes;
    return m_layout.cluster_offset(contents.chain[index / per_cluster]) + (index % per_cluster) * entry_bytes;
}

int FatVolume::write_entries(const Directory& directory, const Contents& contents, std::size_t first_index,
                             std::span<const std::uint8_t> bytes)
{
    forget_directories();
    if (const int result = clear_info(); result < 0)
        return result;
    const std::size_t per_cluster = m_layout.cluster_bytes / entry_bytes;
    std::size_t index = first_index;
    std::vector<std::uint8_t> now;
    while (!bytes.empty()) {
        std::size_t count = bytes.size() / entry_bytes;
        if (directory.first_cluster != 0)
            count = std::min(count, per_cluster - index % per_cluster);
        // The entries must still be what the directory was read as (past
        // its end: a cluster this request has just added), or another
        // writer has changed them since.
        const std::size_t start = index * entry_bytes;
        if (start < contents.bytes.size()) {
            now.resize(std::min(count * entry_bytes, contents.bytes.size() - start));
            if (const int result = m_disk->read_at(entry_offset(directory, contents, index), now); result < 0)
                return result;
            if (!std::equal(now.begin(), now.end(), contents.bytes.begin() + static_cast<std::ptrdiff_t>(start)))
                return fail(-EIO);  // and what follows in the request reads the table again
        }
        if (const int result = m_disk->write_at(entry_offset(directory, contents, index),
                                                bytes.first(count * entry_bytes));
            result < 0)
            return result;
        bytes = bytes.subspan(count * entry_bytes);
        index += count;
    }
    return 0;
}

int FatVolume::free_entries(const Directory& directory, const Contents& contents, const Item& item)
{
    std::vector<std::uint8_t> bytes = contents.without_long_name(item);
    // The copy still has the short entry in use; marking it too removes the item. Its clusters are
    // not touched here.
    bytes[bytes.size() - entry_bytes] = free_mark;
    return write_entries(directory, contents, item.first_index, bytes);
}

int FatVolume::prepare_write()
{
    if (m_access == WriteAccess::read_only)
        return -EROFS;
    // A FAT32 volume's count of free clusters would go stale: it is marked
    // unknown once, before the first change.
    if (m_layout.kind == FatKind::fat32 && !m_info_cleared) {
        std::uint8_t boot[512];
        if (const int result = m_disk->read_at(0, boot); result < 0)
            return result;
        const std::uint32_t info_sector = get16(boot, 48);
        if (info_sector != 0 && info_sector != 0xFFFF && info_sector < m_layout.reserved_sectors) {
            const std::uint64_t at = std::uint64_t{info_sector} * m_layout.sector_bytes;
            std::uint8_t info[512];
            if (const int result = m_disk->read_at(at, info); result < 0)
                return result;
            const bool signed_info = get32(info, 0) == 0x41615252 && get32(info, 484) == 0x61417272;
            const std::uint32_t free_count = get32(info, fat32_info_free_count);
            const std::uint32_t next_free = get32(info, fat32_info_free_count + 4);
            // Its hint of the next free cluster saves a search through the
            // used ones at the front of a full volume; one outside the
            // volume is passed over. The count itself is never used.
            if (signed_info)
                m_table.start_search_at(next_free);
            // Both are marked unknown with the request's first write: a
            // request refused before it writes anything leaves the volume
            // as it was.
            if (signed_info && (free_count != 0xFFFFFFFF || next_free != 0xFFFFFFFF))
                m_info_to_clear = at + fat32_info_free_count;
        }
        m_info_cleared = true;
    }
    return 0;
}

int FatVolume::clear_info()
{
    if (m_info_to_clear == 0)
        return 0;
    std::uint8_t unknown[8];
    put32(unknown, 0, 0xFFFFFFFF);
    put32(unknown, 4, 0xFFFFFFFF);
    if (const int result = m_disk->write_at(m_info_to_clear, unknown); result < 0)
        return result;
    // On the disk before any change the count would miss.
    if (const int result = m_disk->flush(); result < 0)
        return result;
    m_info_to_clear = 0;
    return 0;
}

// Appends to the list it is given: with 9 in it and 12 and 13 free, a count of 2 links 9 to 12 to
// 13. An empty list starts a new chain. Each cluster is marked as an end before anything points to
// it, so the chain is terminated at every step. Nothing is flushed here; add_entry does that
// itself.
int FatVolume::allocate(std::size_t count, std::vector<std::uint32_t>& clusters)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t cluster = 0;
        if (const int result = m_table.find_free(cluster); result < 0)
            return result;
        // Taken in the kept table at once, so the next search passes it.
        if (const int result = m_table.set_end(cluster); result < 0)
            return result;
        if (!clusters.empty())
            if (const int result = m_table.set_next(clusters.back(), cluster); result < 0)
                return result;
        clusters.push_back(cluster);
    }
    return 0;
}

int FatVolume::write_clusters(const std::vector<std::uint32_t>& clusters, std::size_t index,
                              std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    forget_directories();
    if (const int result = clear_info(); result < 0)
        return result;
    while (!bytes.empty()) {
        // Clusters that follow each other on the disk take one write.
        std::size_t run = 1;
        while (index + run < clusters.size() && clusters[index + run] == clusters[index] + run)
            ++run;
        const std::uint64_t room = run * std::uint64_t{m_layout.cluster_bytes} - offset;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
        if (const int result = m_disk->write_at(m_layout.cluster_offset(clusters[index]) + offset, bytes.first(count));
            result < 0)
            return result;
        bytes = bytes.subspan(count);
        index += run;
        offset = 0;
    }
    return 0;
}

// Works from a list read beforehand, so freeing a cluster cannot lose the way to the next one. One
// flush follows all the changes.
int FatVolume::free_chain(const std::vector<std::uint32_t>& clusters)
{
    for (const std::uint32_t cluster : clusters)
        if (const int result = m_table.set_free(cluster); result < 0)
            return fail(result);
    if (const int result = m_table.flush(); result < 0)
        return fail(result);
    return 0;
}

int FatVolume::find_slot(const Directory& directory, const Contents& contents, Slot& slot) const
{
    const std::size_t count = contents.bytes.size() / entry_bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t first = contents.bytes[i * entry_bytes];
        if (first == 0 || first == free_mark) {
            slot = Slot{i, false};
            return 0;
        }
    }
    if (directory.first_cluster == 0 || count + m_layout.cluster_bytes / entry_bytes > max_directory_entries)
        return -ENOSPC;
    slot = Slot{count, true};
    return 0;
}

int FatVolume::grow_directory(std::shared_ptr<const Contents>& contents, std::uint32_t cluster)
{
    // The cluster is zeroed and ends its chain on the disk before the
    // directory's last cluster points at it.
    const std::vector<std::uint8_t> zeros(m_layout.cluster_bytes, 0);
    if (const int result = write_clusters({cluster}, 0, 0, zeros); result < 0)
        return fail(result);
    if (const int result = m_table.flush(); result < 0)
        return fail(result);
    // The zeros are on the disk before the cluster joins the directory, or
    // a power cut could bring what the cluster held before to light.
    if (const int result = m_disk->flush(); result < 0)
        return fail(result);
    if (const int result = m_table.set_next(contents->chain.back(), cluster); result < 0)
        return fail(result);
    if (const int result = m_table.flush(); result < 0)
        return fail(result);
    auto grown = std::make_shared<Contents>(*contents);
    grown->chain.push_back(cluster);
    grown->bytes.resize(grown->bytes.size() + m_layout.cluster_bytes, 0);
    contents = std::move(grown);
    return 0;
}

int FatVolume::put_entry(const Directory& directory, const Contents& contents, std::size_t index,
                         std::span<const std::uint8_t> entry)
{
    // An end mark taken: the entry after it becomes the end, first, so that
    // nothing stale beyond the old end comes to light.
    const std::size_t count = contents.bytes.size() / entry_bytes;
    if (contents.bytes[index * entry_bytes] == 0 && index + 1 < count &&
        contents.bytes[(index + 1) * entry_bytes] != 0) {
        const std::vector<std::uint8_t> end(entry_bytes, 0);
        if (const int result = write_entries(directory, contents, index + 1, end); result < 0)
            return result;
        if (const int result = m_disk->flush(); result < 0)
            return result;
    }
    return write_entries(directory, contents, index, entry);
}

}  // namespace zuz::platform::image
