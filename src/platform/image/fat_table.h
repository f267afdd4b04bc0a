// The file allocation table: one entry per data cluster, telling the next
// cluster of its chain, the end of a chain, or that the cluster is free.
// FAT12 packs two entries into three bytes, FAT16 takes two bytes and FAT32
// four (of which the low 28 bits count).
//
// Sectors of the table are read when first needed and kept for one
// request: another writer (a second run, a tool, an emulator) may change
// the image between requests, so begin_request lets go of every sector
// kept, and each is read again when next needed. Changed ones are written
// out by flush, to every copy of the table (the active one alone where a
// FAT32 volume does not mirror), in ascending order; before that, each is
// read again and compared with the bytes it was read as, and a sector that
// another writer changed meanwhile fails the flush with ESTALE and nothing
// is written: what was decided from the old bytes no longer holds. A
// failed write forgets every kept sector, so that the next read sees what
// the disk holds. Only entries of the volume's clusters are changed, and
// only to free, an end mark or a cluster of the volume: anything else fails
// with EIO and changes nothing (a FAT32 entry keeps 28 bits, so a larger
// number would be stored as another cluster's).
//
// A free cluster that some chain still points at (a damaged chain, which
// meets a free cluster) is never handed out: taking it would make that
// chain run on into the new file. On volumes of up to `indexed_clusters`
// clusters (every FAT12 and FAT16 one) the first search of free clusters
// counts, in one pass over the table, how many entries point at each
// cluster, and keeps the counts with the sectors; a larger FAT32 table is
// not read whole, and there such a cluster is not told from a free one.
//
// The kept sectors lie in pages of `page_bytes` of the table, so that an
// entry's bytes are found by arithmetic: its page is its offset over the
// page size, and a bit per sector of the page tells whether that sector is
// read yet, and another whether it is changed. A sector keeps the bytes it
// was read as from the moment it is first changed. Only the bytes that hold
// entries of the volume's clusters are ever read: an entry beyond them, or
// beyond the table's sectors, fails with EIO.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/block_device.h"
#include "platform/image/layout.h"

namespace zuz::platform::image {

enum class LinkKind { free, next, end, damaged };

struct Link {
    LinkKind kind = LinkKind::damaged;
    std::uint32_t next = 0;
};

class FatTable {
public:
    FatTable(BlockDevice& disk, const VolumeLayout& layout) : m_disk(disk), m_layout(layout) {}

    // 0 or the negated errno of the read.
    int get(std::uint32_t cluster, Link& link);
    // Changes the kept table; flush writes it.
    int set_next(std::uint32_t cluster, std::uint32_t next) { return put(cluster, next); }
    int set_end(std::uint32_t cluster) { return put(cluster, end_mark()); }
    int set_free(std::uint32_t cluster) { return put(cluster, 0); }
    // 0, ESTALE when another writer changed a sector this one changes, or
    // the negated errno of a read or write.
    int flush();
    // 0 when every changed sector still holds on the disk what it was read
    // as; ESTALE when not. Nothing is written.
    int check_unchanged();
    // Forgets what was changed and not written.
    void forget();
    // The start of a request: kept sectors are read again when next needed
    // (none is changed and unwritten between requests).
    void begin_request() { forget(); }

    // A free cluster, searched from where the last one was found; 0 with
    // -ENOSPC when the volume is full.
    int find_free(std::uint32_t& cluster);
    // A cluster outside the volume is no place to start.
    void start_search_at(std::uint32_t cluster)
    {
        if (cluster >= 2 && cluster <= m_layout.last_cluster())
            m_hint = cluster;
    }

    static constexpr std::uint32_t indexed_clusters = 1u << 17;
    // A power of two, and a whole number of sectors of every size a volume
    // may have (4096 bytes at most), at most 32 of the smallest.
    static constexpr std::uint32_t page_bytes = 16384;

private:
    struct Page {
        std::unique_ptr<std::uint8_t[]> bytes;  // page_bytes, as kept now
        std::unique_ptr<std::uint8_t[]> read;   // as read, for the changed sectors
        std::uint32_t loaded = 0;   // a bit per sector
        std::uint32_t changed = 0;
    };

    std::uint32_t end_mark() const
    {
        return m_layout.kind == FatKind::fat12 ? 0xFFF : m_layout.kind == FatKind::fat16 ? 0xFFFF : 0x0FFFFFFF;
    }
    // A cluster's entry as the table holds it (FAT32's low 28 bits).
    static std::uint32_t fat16_value(const std::uint8_t* at) { return at[0] | (std::uint32_t{at[1]} << 8); }
    static std::uint32_t fat32_value(const std::uint8_t* at)
    {
        return (at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[3]} << 24)) &
               0x0FFFFFFF;
    }
    int entry(std::uint32_t cluster, std::uint32_t& value);
    int put(std::uint32_t cluster, std::uint32_t value);
    // The kept byte `index` of the table (of the active copy), its sector
    // read first where it is not kept yet; for FAT16 and FAT32 the entry
    // there, which never crosses a sector.
    int byte(std::uint64_t index, std::uint8_t*& at)
    {
        if (const Page* page = page_of(index); page != nullptr && (page->loaded & sector_bit(index)) != 0) {
            at = page->bytes.get() + index % page_bytes;
            return 0;
        }
        return load(index, at);
    }
    // byte(), with its sector marked changed.
    int changing(std::uint64_t index, std::uint8_t*& at)
    {
        if (const Page* page = page_of(index); page != nullptr && (page->changed & sector_bit(index)) != 0) {
            at = page->bytes.get() + index % page_bytes;
            return 0;
        }
        return mark_changed(index, at);
    }
    const Page* page_of(std::uint64_t index) const
    {
        return index < m_table_bytes ? m_pages[static_cast<std::size_t>(index / page_bytes)].get() : nullptr;
    }
    std::uint32_t sector_bit(std::uint64_t index) const
    {
        return 1u << (static_cast<std::uint32_t>(index % page_bytes) >> m_sector_shift);
    }
    int load(std::uint64_t index, std::uint8_t*& at);
    int mark_changed(std::uint64_t index, std::uint8_t*& at);
    void size_pages();
    Page& page(std::size_t number);
    // A kept sector's bytes now, and a changed one's as read; the changed
    // ones in ascending order.
    const std::uint8_t* sector_now(std::uint64_t sector) const;
    const std::uint8_t* sector_as_read(std::uint64_t sector) const;
    std::vector<std::uint64_t> changed_sectors();
    std::uint64_t sector_offset(std::uint32_t copy, std::uint64_t sector) const
    {
        return m_layout.fat_offset(copy) + sector * m_layout.sector_bytes;
    }
    int count_pointers();

    BlockDevice& m_disk;
    const VolumeLayout& m_layout;
    // The bytes that hold the volume's entries, within the table's sectors;
    // 0 until the first access sizes m_pages.
    std::uint64_t m_table_bytes = 0;
    std::uint32_t m_sector_shift = 9;
    std::vector<std::unique_ptr<Page>> m_pages;
    std::vector<std::uint32_t> m_kept;     // pages that hold bytes
    std::vector<std::uint32_t> m_changed;  // pages with changed sectors
    std::uint32_t m_hint = 2;
    // For each cluster, how many entries point at it; empty until counted.
    std::vector<std::uint16_t> m_pointers;
};

inline int FatTable::entry(std::uint32_t cluster, std::uint32_t& value)
{
    std::uint8_t* at = nullptr;
    switch (m_layout.kind) {
    case FatKind::fat12: {
        const std::uint64_t index = cluster + cluster / 2;
        std::uint8_t* high = nullptr;
        if (int r = byte(index, at); r < 0)
            return r;
        const std::uint32_t low_byte = *at;
        if (int r = byte(index + 1, high); r < 0)
            return r;
        const std::uint32_t pair = low_byte | (std::uint32_t{*high} << 8);
        value = cluster % 2 != 0 ? pair >> 4 : pair & 0xFFF;
        return 0;
    }
    case FatKind::fat16:
        if (int r = byte(std::uint64_t{cluster} * 2, at); r < 0)
            return r;
        value = fat16_value(at);
        return 0;
    case FatKind::fat32:
        if (int r = byte(std::uint64_t{cluster} * 4, at); r < 0)
            return r;
        value = fat32_value(at);
        return 0;
    }
    return -EIO;
}

}  // namespace zuz::platform::image
