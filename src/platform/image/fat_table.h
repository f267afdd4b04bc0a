// The file allocation table: one entry per data cluster, telling the next
// cluster of its chain, the end of a chain, or that the cluster is free.
// FAT12 packs two entries into three bytes, FAT16 takes two bytes and FAT32
// four (of which the low 28 bits count).
//
// Sectors of the table are read when first needed and kept; changed ones
// are written out by flush, to every copy of the table (the active one
// alone where a FAT32 volume does not mirror), in ascending order. A
// failed write forgets every kept sector, so that the next read sees what
// the disk holds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "platform/image/image_file.h"
#include "platform/image/layout.h"

namespace zuz::platform::image {

enum class LinkKind { free, next, end, damaged };

struct Link {
    LinkKind kind = LinkKind::damaged;
    std::uint32_t next = 0;
};

class FatTable {
public:
    FatTable(ImageFile& image, const VolumeLayout& layout) : m_image(image), m_layout(layout) {}

    // 0 or the negated errno of the read.
    int get(std::uint32_t cluster, Link& link);
    // Changes the kept table; flush writes it.
    int set_next(std::uint32_t cluster, std::uint32_t next) { return put(cluster, next); }
    int set_end(std::uint32_t cluster) { return put(cluster, end_mark()); }
    int set_free(std::uint32_t cluster) { return put(cluster, 0); }
    int flush();
    // Forgets what was changed and not written.
    void forget();

    // A free cluster, searched from where the last one was found; 0 with
    // -ENOSPC when the volume is full.
    int find_free(std::uint32_t& cluster);
    void start_search_at(std::uint32_t cluster) { m_hint = cluster; }

private:
    std::uint32_t end_mark() const;
    int put(std::uint32_t cluster, std::uint32_t value);
    int byte(std::uint64_t index, std::uint8_t*& at);

    ImageFile& m_image;
    const VolumeLayout& m_layout;
    std::map<std::uint64_t, std::vector<std::uint8_t>> m_sectors;
    std::set<std::uint64_t> m_dirty;
    std::uint32_t m_hint = 2;
};

}  // namespace zuz::platform::image
