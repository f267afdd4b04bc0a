#include "platform/image/fat_table.h"

#include <algorithm>
#include <cerrno>

namespace zuz::platform::image {

int FatTable::byte(std::uint64_t index, std::uint8_t*& at)
{
    const std::uint64_t sector = index / m_layout.sector_bytes;
    auto found = m_sectors.find(sector);
    if (found == m_sectors.end()) {
        std::vector<std::uint8_t> bytes(m_layout.sector_bytes);
        const std::uint64_t offset = m_layout.fat_offset(m_layout.active_fat) + sector * m_layout.sector_bytes;
        if (const int result = m_disk.read_at(offset, bytes); result < 0)
            return result;
        found = m_sectors.emplace(sector, Sector{bytes, bytes}).first;
    }
    at = &found->second.bytes[index % m_layout.sector_bytes];
    return 0;
}

int FatTable::get(std::uint32_t cluster, Link& link)
{
    std::uint32_t value = 0;
    std::uint32_t end = 0;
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
        end = 0xFF8;
        break;
    }
    case FatKind::fat16: {
        std::uint8_t* high = nullptr;
        if (int r = byte(std::uint64_t{cluster} * 2, at); r < 0)
            return r;
        const std::uint32_t low_byte = *at;
        if (int r = byte(std::uint64_t{cluster} * 2 + 1, high); r < 0)
            return r;
        value = low_byte | (std::uint32_t{*high} << 8);
        end = 0xFFF8;
        break;
    }
    case FatKind::fat32:
        for (int i = 3; i >= 0; --i) {
            if (int r = byte(std::uint64_t{cluster} * 4 + static_cast<unsigned>(i), at); r < 0)
                return r;
            value = (value << 8) | *at;
        }
        value &= 0x0FFFFFFF;
        end = 0x0FFFFFF8;
        break;
    }
    if (value == 0)
        link = {LinkKind::free, 0};
    else if (value >= end)
        link = {LinkKind::end, 0};
    else if (value >= 2 && value <= m_layout.last_cluster())
        link = {LinkKind::next, value};
    else
        link = {LinkKind::damaged, value};
    return 0;
}

std::uint32_t FatTable::end_mark() const
{
    return m_layout.kind == FatKind::fat12 ? 0xFFF : m_layout.kind == FatKind::fat16 ? 0xFFFF : 0x0FFFFFFF;
}

int FatTable::put(std::uint32_t cluster, std::uint32_t value)
{
    // Below the bad-cluster mark too, whatever the layout says, so that a
    // FAT32 number always fits its 28 bits.
    const std::uint32_t bad_mark = end_mark() - 8;
    const auto in_volume = [&](std::uint32_t number) {
        return number >= 2 && number <= m_layout.last_cluster() && number < bad_mark;
    };
    if (!in_volume(cluster) || (value != 0 && value != end_mark() && !in_volume(value)))
        return -EIO;
    if (!m_pointers.empty()) {
        Link old;
        if (const int r = get(cluster, old); r < 0)
            return r;
        if (old.kind == LinkKind::next && m_pointers[old.next] > 0)
            --m_pointers[old.next];
        if (value >= 2 && value <= m_layout.last_cluster() && m_pointers[value] < 0xFFFF)
            ++m_pointers[value];
    }
    const auto mark = [&](std::uint64_t index, std::uint8_t*& at) {
        const int r = byte(index, at);
        if (r == 0)
            m_dirty.insert(index / m_layout.sector_bytes);
        return r;
    };
    std::uint8_t* at = nullptr;
    std::uint8_t* high = nullptr;
    switch (m_layout.kind) {
    case FatKind::fat12: {
        const std::uint64_t index = cluster + cluster / 2;
        if (int r = mark(index, at); r < 0)
            return r;
        if (int r = mark(index + 1, high); r < 0)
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
        if (int r = mark(std::uint64_t{cluster} * 2, at); r < 0)
            return r;
        if (int r = mark(std::uint64_t{cluster} * 2 + 1, high); r < 0)
            return r;
        *at = static_cast<std::uint8_t>(value);
        *high = static_cast<std::uint8_t>(value >> 8);
        break;
    case FatKind::fat32:
        for (unsigned i = 0; i < 4; ++i) {
            if (int r = mark(std::uint64_t{cluster} * 4 + i, at); r < 0)
                return r;
            // The top four bits are reserved and kept as they are.
            const std::uint8_t byte_value = static_cast<std::uint8_t>(value >> (8 * i));
            *at = i == 3 ? static_cast<std::uint8_t>((*at & 0xF0) | (byte_value & 0x0F)) : byte_value;
        }
        break;
    }
    return 0;
}

int FatTable::check_unchanged()
{
    std::vector<std::uint8_t> now(m_layout.sector_bytes);
    for (const std::uint64_t sector : m_dirty) {
        const std::uint64_t offset = m_layout.fat_offset(m_layout.active_fat) + sector * m_layout.sector_bytes;
        if (const int result = m_disk.read_at(offset, now); result < 0)
            return result;
        if (now != m_sectors.at(sector).read)
            return -ESTALE;
    }
    return 0;
}

int FatTable::flush()
{
    if (const int result = check_unchanged(); result < 0) {
        forget();
        return result;
    }
    // Sectors that follow each other go out in one write, so that an entry
    // of FAT12 across two sectors is never written in two.
    std::vector<std::uint8_t> run;
    for (auto at = m_dirty.begin(); at != m_dirty.end();) {
        const std::uint64_t first = *at;
        run.clear();
        std::uint64_t next = first;
        for (; at != m_dirty.end() && *at == next; ++at, ++next) {
            const std::vector<std::uint8_t>& bytes = m_sectors.at(*at).bytes;
            run.insert(run.end(), bytes.begin(), bytes.end());
        }
        for (std::uint32_t copy = 0; copy < m_layout.fat_count; ++copy) {
            if (!m_layout.mirrored && copy != m_layout.active_fat)
                continue;
            const std::uint64_t offset = m_layout.fat_offset(copy) + first * m_layout.sector_bytes;
            if (const int result = m_disk.write_at(offset, run); result < 0) {
                forget();
                return result;
            }
        }
    }
    for (const std::uint64_t sector : m_dirty) {
        Sector& kept = m_sectors.at(sector);
        kept.read = kept.bytes;
    }
    m_dirty.clear();
    return 0;
}

void FatTable::forget()
{
    m_pointers.clear();
    m_sectors.clear();
    m_dirty.clear();
}

int FatTable::count_pointers()
{
    // The sectors not kept yet come in one read.
    const std::uint64_t last = m_layout.last_cluster();
    const std::uint64_t entry_end =
        m_layout.kind == FatKind::fat12 ? (last + 1) * 3 / 2 + 1 : (last + 1) * (m_layout.kind == FatKind::fat16 ? 2 : 4);
    const std::uint64_t sectors =
        std::min<std::uint64_t>(m_layout.fat_sectors, (entry_end + m_layout.sector_bytes - 1) / m_layout.sector_bytes);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(sectors * m_layout.sector_bytes));
    if (const int result = m_disk.read_at(m_layout.fat_offset(m_layout.active_fat), table); result < 0)
        return result;
    for (std::uint64_t sector = 0; sector < sectors; ++sector)
        if (!m_sectors.contains(sector)) {
            const auto from = table.begin() + static_cast<std::ptrdiff_t>(sector * m_layout.sector_bytes);
            const std::vector<std::uint8_t> bytes(from, from + m_layout.sector_bytes);
            m_sectors.emplace(sector, Sector{bytes, bytes});
        }
    std::vector<std::uint16_t> pointers(std::size_t{m_layout.last_cluster()} + 1, 0);
    for (std::uint32_t at = 2; at <= m_layout.last_cluster(); ++at) {
        Link link;
        if (const int result = get(at, link); result < 0)
            return result;
        if (link.kind == LinkKind::next && pointers[link.next] < 0xFFFF)
            ++pointers[link.next];
    }
    m_pointers = std::move(pointers);
    return 0;
}

int FatTable::find_free(std::uint32_t& cluster)
{
    const std::uint32_t count = m_layout.cluster_count;
    const bool indexed = count <= indexed_clusters;
    if (indexed && m_pointers.empty())
        if (const int result = count_pointers(); result < 0)
            return result;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t candidate = 2 + (m_hint - 2 + i) % count;
        Link link;
        if (const int result = get(candidate, link); result < 0)
            return result;
        if (link.kind == LinkKind::free && !(indexed && m_pointers[candidate] > 0)) {
            cluster = candidate;
            m_hint = candidate;
            return 0;
        }
    }
    cluster = 0;
    return -ENOSPC;
}

}  // namespace zuz::platform::image
