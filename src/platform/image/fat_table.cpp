/*
 * Keeps the parts of the allocation table that a request touches in memory, and reads, changes,
 * searches and writes them there. Lookups go through byte(), which falls back to load for a sector
 * not kept yet; changes go through changing(), which has mark_changed save the sector's old bytes
 * first. flush compares those saved bytes with the disk before it writes anything. find_free uses
 * counts taken from the same pages, so forget drops pages and counts together.
 */
#include "platform/image/fat_table.h"

#include <algorithm>
#include <bit>
#include <cerrno>

namespace zuz::platform::image {

// A new page holds no valid bytes until its loaded bits say so. Listing it in m_kept lets forget
// free it without walking the whole of m_pages.
FatTable::Page& FatTable::page(std::size_t number)
{
    std::unique_ptr<Page>& slot = m_pages[number];
    if (!slot) {
        slot = std::make_unique<Page>();
        slot->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(page_bytes);
        m_kept.push_back(static_cast<std::uint32_t>(number));
    }
    return *slot;
}

// Runs before m_pages is indexed for the first time; until then m_table_bytes is 0, which makes
// page_of answer null for every index.
void FatTable::size_pages()
{
    if (m_table_bytes != 0)
        return;
    const std::uint64_t last = m_layout.last_cluster();
    // One past the last byte an entry needs. With a last cluster of 2, FAT12 gives 3 * 3 / 2 + 1 =
    // 5, as that entry lies in bytes 3 and 4.
    const std::uint64_t entry_end = m_layout.kind == FatKind::fat12 ? (last + 1) * 3 / 2 + 1
                                    : (last + 1) * (m_layout.kind == FatKind::fat16 ? 2 : 4);
    m_table_bytes = std::min(entry_end, std::uint64_t{m_layout.fat_sectors} * m_layout.sector_bytes);
    m_sector_shift = static_cast<std::uint32_t>(std::countr_zero(m_layout.sector_bytes));
    // Rounded up to whole pages: 40000 bytes take 3.
    m_pages.resize(static_cast<std::size_t>((m_table_bytes + page_bytes - 1) / page_bytes));
}

// The slow path of byte(): it reads the one sector that holds the index. With 512-byte sectors,
// index 17000 is offset 616 of page 1, so sector 1 of that page is read to offset 512, from sector
// 33 of the table.
int FatTable::load(std::uint64_t index, std::uint8_t*& at)
{
    size_pages();
    if (index >= m_table_bytes)
        return -EIO;
    const auto offset = static_cast<std::uint32_t>(index % page_bytes);
    Page& kept = page(static_cast<std::size_t>(index / page_bytes));
    const std::uint32_t in_page = offset >> m_sector_shift;
    if ((kept.loaded >> in_page & 1) == 0) {
        const std::uint32_t from = in_page << m_sector_shift;
        const std::uint64_t sector = index >> m_sector_shift;
        if (const int result = m_disk.read_at(sector_offset(m_layout.active_fat, sector),
                                              std::span(kept.bytes.get() + from, m_layout.sector_bytes));
            result < 0)
            return result;
        // Set only after the read succeeded, so that a failed one is tried again at the next
        // access.
        kept.loaded |= 1u << in_page;
    }
    at = kept.bytes.get() + offset;
    return 0;
}

// Must run before the caller writes through `at`, since it saves the sector as it was. byte()
// comes first, so what is saved has been read from the disk.
int FatTable::mark_changed(std::uint64_t index, std::uint8_t*& at)
{
    if (const int result = byte(index, at); result < 0)
        return result;
    Page& kept = *m_pages[index / page_bytes];
    const std::uint32_t in_page = (index % page_bytes) >> m_sector_shift;
    if ((kept.changed >> in_page & 1) == 0) {
        // A page enters m_changed with its first changed sector, and so is listed once.
        if (kept.changed == 0)
            m_changed.push_back(static_cast<std::uint32_t>(index / page_bytes));
        if (!kept.read)
            kept.read = std::make_unique_for_overwrite<std::uint8_t[]>(page_bytes);
        const std::uint32_t from = in_page << m_sector_shift;
        // After a flush the changed bits are clear, so the next change saves the bytes just
        // written as the new state to compare with.
        std::copy_n(kept.bytes.get() + from, m_layout.sector_bytes, kept.read.get() + from);
        kept.changed |= 1u << in_page;
    }
    return 0;
}

// On FAT16 with a last cluster of 5000, 0xFFF8 and above end a chain, while 1, 5001 and 0xFFF7 are
// damaged links, with the value kept in `next` for the caller.
int FatTable::get(std::uint32_t cluster, Link& link)
{
    std::uint32_t value = 0;
    if (const int result = entry(cluster, value); result < 0)
        return result;
    // The end marks lie above every cluster number of the volume.
    if (value == 0)
        link = {LinkKind::free, 0};
    else if (value >= end_mark() - 7)
        link = {LinkKind::end, 0};
    else if (value >= 2 && value <= m_layout.last_cluster())
        link = {LinkKind::next, value};
    else
        link = {LinkKind::damaged, value};
    return 0;
}

int FatTable::put(std::uint32_t cluster, std::uint32_t value)
{
    // Below the bad-cluster mark too, whatever the layout says, so that a
    // FAT32 number always fits its 28 bits.
    const std::uint32_t end = end_mark();
    // For FAT12 the limit is 0xFFF - 9 = 0xFF6, just under the bad-cluster mark 0xFF7.
    const std::uint32_t last = std::min(m_layout.last_cluster(), end - 9);
    const auto in_volume = [last](std::uint32_t number) { return number >= 2 && number <= last; };
    if (!in_volume(cluster) || (value != 0 && value != end && !in_volume(value)))
        return -EIO;
    // Once the counts exist, they follow each change: the old target loses a pointer and the new
    // one gains it. The old link has to be read before the entry is overwritten.
    if (!m_pointers.empty()) {
        Link old;
        if (const int r = get(cluster, old); r < 0)
            return r;
        if (old.kind == LinkKind::next && m_pointers[old.next] > 0)
            --m_pointers[old.next];
        if (value >= 2 && value <= m_layout.last_cluster() && m_pointers[value] < 0xFFFF)
            ++m_pointers[value];
    }
    std::uint8_t* at = nullptr;
    switch (m_layout.kind) {
    case FatKind::fat12: {
        // Entries take one and a half bytes, so neighbours share one. Cluster 4 has byte 6 and the
        // low half of byte 7, cluster 5 the high half of byte 7 and byte 8. Storing 0x123 for
        // cluster 5 puts 3 in the high half of byte 7 and 0x12 in byte 8.
        const std::uint64_t index = cluster + cluster / 2;
        std::uint8_t* high = nullptr;
        if (int r = changing(index, at); r < 0)
            return r;
        // The second byte may lie in another sector or page, so it is asked for by itself, and
        // before either byte is altered: a failure leaves no half-written entry.
        if (int r = changing(index + 1, high); r < 0)
            return r;
        if (cluster % 2 != 0) {
            *at = static_cast<std::uint8_t>((*at & 0x0F) | ((value << 4) & 0xF0));
            *high = static_cast<std::uint8_t>(value >> 4);
        } else {
            *at = static_cast<std::uint8_t>(value);
            *high = static_cast<std::uint8_t>((*high & 0xF0) | ((value >> 8) & 0x0F));
        }
        break;
    }
    case FatKind::fat16:
        if (int r = changing(std::uint64_t{cluster} * 2, at); r < 0)
            return r;
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        break;
    case FatKind::fat32:
        if (int r = changing(std::uint64_t{cluster} * 4, at); r < 0)
            return r;
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at[2] = static_cast<std::uint8_t>(value >> 16);
        // The top four bits are reserved and kept as they are.
        at[3] = static_cast<std::uint8_t>((at[3] & 0xF0) | ((value >> 24) & 0x0F));
        break;
    }
    return 0;
}

const std::uint8_t* FatTable::sector_now(std::uint64_t sector) const
{
    const std::uint32_t per_page = page_bytes >> m_sector_shift;
    return m_pages[static_cast<std::size_t>(sector / per_page)]->bytes.get() +
           (static_cast<std::uint32_t>(sector % per_page) << m_sector_shift);
}

// Meaningful for a changed sector only: the buffer exists once a sector of the page has changed,
// and the places of the others in it are never filled.
const std::uint8_t* FatTable::sector_as_read(std::uint64_t sector) const
{
    const std::uint32_t per_page = page_bytes >> m_sector_shift;
    return m_pages[static_cast<std::size_t>(sector / per_page)]->read.get() +
           (static_cast<std::uint32_t>(sector % per_page) << m_sector_shift);
}

std::vector<std::uint64_t> FatTable::changed_sectors()
{
    std::sort(m_changed.begin(), m_changed.end());
    const std::uint32_t per_page = page_bytes >> m_sector_shift;
    std::vector<std::uint64_t> sectors;
    // Pages in order, and in each the lowest bit first, give ascending sectors. With 512-byte
    // sectors, bits 0 and 2 of page 1 are sectors 32 and 34.
    for (const std::uint32_t number : m_changed)
        for (std::uint32_t bits = m_pages[number]->changed; bits != 0; bits &= bits - 1)
            sectors.push_back(std::uint64_t{number} * per_page + static_cast<unsigned>(std::countr_zero(bits)));
    return sectors;
}

// Compares the active copy, the one the sectors were read from. Sectors that were read but not
// changed are not looked at again.
int FatTable::check_unchanged()
{
    std::vector<std::uint8_t> now(m_layout.sector_bytes);
    for (const std::uint64_t sector : changed_sectors()) {
        if (const int result = m_disk.read_at(sector_offset(m_layout.active_fat, sector), now); result < 0)
            return result;
        if (!std::equal(now.begin(), now.end(), sector_as_read(sector)))
            return -ESTALE;
    }
    return 0;
}

int FatTable::flush()
{
    // When the check fails, the pending changes are dropped with everything kept, so the caller
    // has to begin again from fresh reads.
    if (const int result = check_unchanged(); result < 0) {
        forget();
        return result;
    }
    // Sectors that follow each other go out in one write, so that an entry
    // of FAT12 across two sectors is never written in two.
    const std::vector<std::uint64_t> sectors = changed_sectors();
    std::vector<std::uint8_t> run;
    for (std::size_t at = 0; at < sectors.size();) {
        const std::uint64_t first = sectors[at];
        run.clear();
        // Changed sectors 4, 5 and 9 make two runs, 4 to 5 and 9.
        for (std::uint64_t next = first; at < sectors.size() && sectors[at] == next; ++at, ++next) {
            const std::uint8_t* bytes = sector_now(next);
            run.insert(run.end(), bytes, bytes + m_layout.sector_bytes);
        }
        for (std::uint32_t copy = 0; copy < m_layout.fat_count; ++copy) {
            if (!m_layout.mirrored && copy != m_layout.active_fat)
                continue;
            // A failure here may come after other runs or copies were written, so the kept bytes
            // can no longer be taken for what the disk holds.
            if (const int result = m_disk.write_at(sector_offset(copy, first), run); result < 0) {
                forget();
                return result;
            }
        }
    }
    // The pages stay loaded and the counts stay valid; just the marks are cleared.
    for (const std::uint32_t number : m_changed)
        m_pages[number]->changed = 0;
    m_changed.clear();
    return 0;
}

// Frees the pages, so pointers obtained from byte() or changing() end here. The size of the table
// and the search hint are kept.
void FatTable::forget()
{
    m_pointers.clear();
    for (const std::uint32_t number : m_kept)
        m_pages[number].reset();
    m_kept.clear();
    m_changed.clear();
}

int FatTable::count_pointers()
{
    // The sectors not kept yet come in one read.
    size_pages();
    const std::uint64_t sectors = (m_table_bytes + m_layout.sector_bytes - 1) >> m_sector_shift;
    const auto table_size = static_cast<std::size_t>(sectors * m_layout.sector_bytes);
    const auto table = std::make_unique_for_overwrite<std::uint8_t[]>(table_size);
    if (const int result = m_disk.read_at(m_layout.fat_offset(m_layout.active_fat), std::span(table.get(), table_size));
        result < 0)
        return result;
    const std::uint32_t sectors_per_page = page_bytes >> m_sector_shift;
    for (std::uint64_t sector = 0; sector < sectors; ++sector) {
        Page& kept = page(static_cast<std::size_t>(sector / sectors_per_page));
        const auto in_page = static_cast<std::uint32_t>(sector % sectors_per_page);
        // A sector already kept is left alone: it may hold changes not written yet, and the counts
        // must include them.
        if ((kept.loaded >> in_page & 1) == 0) {
            std::copy_n(table.get() + sector * m_layout.sector_bytes, m_layout.sector_bytes,
                        kept.bytes.get() + (in_page << m_sector_shift));
            kept.loaded |= 1u << in_page;
        }
    }
    const std::uint32_t last = m_layout.last_cluster();
    // Indexed by cluster number, hence last + 1 places, of which 0 and 1 stay unused. A count
    // stops at 0xFFFF instead of wrapping to 0, which would make the cluster look unreferenced.
    std::vector<std::uint16_t> pointers(std::size_t{last} + 1, 0);
    // Below every end mark: a cluster the entry points at.
    const auto point_at = [&](std::uint32_t value) {
        if (value >= 2 && value <= last && pointers[value] < 0xFFFF)
            ++pointers[value];
    };
    if (m_layout.kind == FatKind::fat12) {
        // Through entry(), since a FAT12 entry can cross from one page to the next.
        for (std::uint32_t at = 2; at <= last; ++at) {
            std::uint32_t value = 0;
            if (const int result = entry(at, value); result < 0)
                return result;
            point_at(value);
        }
    } else {
        // Page by page: no entry crosses one.
        const std::uint32_t width = m_layout.kind == FatKind::fat16 ? 2 : 4;
        // The loop below reads pages directly, without the bounds check of byte(), so a table too
        // short for the last cluster is refused first.
        if ((std::uint64_t{last} + 1) * width > m_table_bytes)
            return -EIO;
        const std::uint32_t per_page = page_bytes / width;
        for (std::uint32_t number = 0; std::uint64_t{number} * per_page <= last; ++number) {
            const std::uint8_t* bytes = m_pages[number]->bytes.get();
            const std::uint64_t first = std::uint64_t{number} * per_page;
            // For FAT16 a page holds 8192 entries: with a last cluster of 10000, page 0 gives
            // clusters 2 to 8191 and page 1 gives 8192 to 10000.
            const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, first + per_page - 1));
            for (auto at = static_cast<std::uint32_t>(std::max<std::uint64_t>(first, 2)); at <= end; ++at) {
                const std::uint8_t* value = bytes + (at - first) * width;
                point_at(width == 2 ? fat16_value(value) : fat32_value(value));
            }
        }
    }
    // Stored only when complete; after a failure m_pointers is still empty and the next search
    // counts again.
    m_pointers = std::move(pointers);
    return 0;
}

int FatTable::find_free(std::uint32_t& cluster)
{
    const std::uint32_t count = m_layout.cluster_count;
    const bool indexed = count <= indexed_clusters;
    // forget empties the counts, so the first search after it pays for a new pass.
    if (indexed && m_pointers.empty())
        if (const int result = count_pointers(); result < 0)
            return result;
    const std::uint32_t last = m_layout.last_cluster();
    std::uint32_t candidate = m_hint;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        if (const int result = entry(candidate, value); result < 0)
            return result;
        // On an indexed volume a zero entry is not enough: a cluster that some entry still points
        // at is passed over.
        if (value == 0 && !(indexed && m_pointers[candidate] > 0)) {
            cluster = candidate;
            // The hint stays on the cluster found, so until the caller links it or marks it as an
            // end, another search returns the same one.
            m_hint = candidate;
            return 0;
        }
        // The search wraps from the last cluster to 2, so clusters below the hint get their turn
        // too.
        candidate = candidate < last ? candidate + 1 : 2;
    }
    cluster = 0;
    return -ENOSPC;
}

}  // namespace zuz::platform::image
