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
#pragma once

#include <cstdint>
#include <map>
#include <set>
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

private:
    std::uint32_t end_mark() const;
    int put(std::uint32_t cluster, std::uint32_t value);
    int byte(std::uint64_t index, std::uint8_t*& at);
    int count_pointers();

    BlockDevice& m_disk;
    const VolumeLayout& m_layout;
    // A kept sector: its bytes now, and as they were read.
    struct Sector {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> read;
    };
    std::map<std::uint64_t, Sector> m_sectors;
    std::set<std::uint64_t> m_dirty;
    std::uint32_t m_hint = 2;
    // For each cluster, how many entries point at it; empty until counted.
    std::vector<std::uint16_t> m_pointers;
};

}  // namespace zuz::platform::image
