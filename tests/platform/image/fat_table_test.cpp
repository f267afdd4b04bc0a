// The allocation table on a disk held in memory, whose reads and writes are
// logged: which sectors go out in which writes, what a flush compares, what
// is read for an entry and what is never read, and which free clusters a
// search passes over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/image/fat_table.h"

namespace zuz::platform {
namespace {

using image::FatKind;
using image::FatTable;
using image::LinkKind;

struct Access {
    std::uint64_t offset;
    std::size_t size;
    bool operator==(const Access&) const = default;
};

class MemoryDisk final : public image::BlockDevice {
public:
    explicit MemoryDisk(std::size_t size) : bytes(size, 0) {}

    std::uint64_t size() const override { return bytes.size(); }
    int read_at(std::uint64_t offset, std::span<std::uint8_t> into) override
    {
        if (!inside(offset, into.size()))
            return -EIO;
        reads.push_back({offset, into.size()});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
        return 0;
    }
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> from) override
    {
        if (!inside(offset, from.size()))
            return -EIO;
        writes.push_back({offset, from.size()});
        std::copy(from.begin(), from.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return 0;
    }
    int flush() override { return 0; }

    std::vector<std::uint8_t> bytes;
    std::vector<Access> reads;
    std::vector<Access> writes;
};

// One reserved sector, then `fats` copies of `fat_sectors` 512-byte sectors.
image::VolumeLayout layout_of(FatKind kind, std::uint32_t clusters, std::uint32_t fat_sectors, std::uint32_t fats = 2)
{
    image::VolumeLayout layout;
    layout.kind = kind;
    layout.sector_bytes = 512;
    layout.cluster_bytes = 512;
    layout.reserved_sectors = 1;
    layout.fat_count = fats;
    layout.fat_sectors = fat_sectors;
    layout.cluster_count = clusters;
    layout.total_sectors = 1 + fats * fat_sectors + clusters;
    return layout;
}

std::size_t disk_bytes(const image::VolumeLayout& layout)
{
    return std::size_t{layout.total_sectors} * layout.sector_bytes;
}

// Changed sectors that follow each other go out in one write to each copy,
// wherever the kept pages of the table divide them; the rest in writes of
// their own, in ascending order. A fresh table reads back what was set.
TEST(FatTable, changed_sectors_go_out_in_runs_across_kept_pages)
{
    struct Case {
        const char* name;
        FatKind kind;
        std::uint32_t clusters;
        std::uint32_t fat_sectors;
        std::vector<std::uint32_t> set;  // each ends a chain
        std::vector<Access> writes;     // of the first copy, from its start
    };
    const Case cases[] = {
        // Cluster 341's entry takes the last byte of sector 0 and the first of 1.
        {"fat12 entry across sectors", FatKind::fat12, 4000, 12, {341}, {{0, 1024}}},
        {"fat12 apart", FatKind::fat12, 4000, 12, {2, 1000}, {{0, 512}, {1024, 512}}},
        // 8192 FAT16 entries to a kept page: 8191 and 8192 lie in two.
        {"fat16 across pages", FatKind::fat16, 20000, 80, {8192, 8191}, {{15872, 1024}}},
        {"fat32 across pages, then apart", FatKind::fat32, 20000, 160, {4096, 5120, 4095},
         {{15872, 1024}, {20480, 512}}},
        {"fat32 one sector twice", FatKind::fat32, 20000, 160, {200, 201}, {{512, 512}}},
    };
    for (const Case& c : cases) {
        const image::VolumeLayout layout = layout_of(c.kind, c.clusters, c.fat_sectors);
        MemoryDisk disk(disk_bytes(layout));
        FatTable table(disk, layout);
        for (const std::uint32_t cluster : c.set)
            ASSERT_EQ(table.set_end(cluster), 0) << c.name;
        disk.writes.clear();
        ASSERT_EQ(table.flush(), 0) << c.name;
        std::vector<Access> expected;
        for (const Access& write : c.writes) {
            expected.push_back({layout.fat_offset(0) + write.offset, write.size});
            expected.push_back({layout.fat_offset(1) + write.offset, write.size});
        }
        EXPECT_EQ(disk.writes, expected) << c.name;
        EXPECT_TRUE(std::equal(disk.bytes.begin() + static_cast<std::ptrdiff_t>(layout.fat_offset(0)),
                               disk.bytes.begin() + static_cast<std::ptrdiff_t>(layout.fat_offset(1)),
                               disk.bytes.begin() + static_cast<std::ptrdiff_t>(layout.fat_offset(1))))
            << c.name << ": the copies agree";

        FatTable fresh(disk, layout);
        for (std::uint32_t cluster = 2; cluster < 2 + 1100; ++cluster) {
            image::Link link;
            ASSERT_EQ(fresh.get(cluster, link), 0) << c.name;
            const bool set = std::find(c.set.begin(), c.set.end(), cluster) != c.set.end();
            EXPECT_EQ(link.kind, set ? LinkKind::end : LinkKind::free) << c.name << " " << cluster;
        }
        for (const std::uint32_t cluster : c.set) {
            image::Link link;
            ASSERT_EQ(fresh.get(cluster, link), 0) << c.name;
            EXPECT_EQ(link.kind, LinkKind::end) << c.name << " " << cluster;
        }
    }
}

// A flush compares each sector it changes with the bytes it was read as,
// before it writes any: the bytes of its first reading in a request, or of
// its last flush, whatever another writer put there meanwhile.
TEST(FatTable, a_flush_fails_with_estale_where_another_writer_changed_a_changed_sector)
{
    const image::VolumeLayout layout = layout_of(FatKind::fat16, 20000, 80);
    const std::uint64_t sector_20 = layout.fat_offset(0) + 20 * 512;  // clusters 5120 to 5375
    struct Case {
        const char* name;
        bool flushed_first;   // a flush between the first change and the other writer's
        bool other_sector;    // the other writer changes a sector only read
        int result;
    };
    const Case cases[] = {
        {"changed after the sector was read", false, false, -ESTALE},
        {"changed after a flush", true, false, -ESTALE},
        {"a sector only read", false, true, 0},
    };
    for (const Case& c : cases) {
        MemoryDisk disk(disk_bytes(layout));
        FatTable table(disk, layout);
        image::Link link;
        ASSERT_EQ(table.get(5121, link), 0) << c.name;  // sector 20 kept as read
        ASSERT_EQ(table.get(2, link), 0) << c.name;     // sector 0
        if (c.flushed_first) {
            ASSERT_EQ(table.set_end(5130), 0) << c.name;
            ASSERT_EQ(table.flush(), 0) << c.name;
        }
        disk.bytes[c.other_sector ? layout.fat_offset(0) + 10 : sector_20 + 4] = 0x77;
        ASSERT_EQ(table.set_end(5122), 0) << c.name;
        disk.writes.clear();
        EXPECT_EQ(table.check_unchanged(), c.result) << c.name;
        EXPECT_EQ(table.flush(), c.result) << c.name;
        EXPECT_EQ(disk.writes.empty(), c.result != 0) << c.name;
    }
}

// Only the table's bytes are read for an entry: a layout whose table is too
// short for its clusters fails the entries beyond it and reads nothing after
// it, and a request reads each sector it needs once.
TEST(FatTable, entries_are_read_from_the_table_alone_and_each_sector_once)
{
    const image::VolumeLayout layout = layout_of(FatKind::fat16, 1000, 1, 1);
    MemoryDisk disk(disk_bytes(layout));
    FatTable table(disk, layout);
    image::Link link;
    EXPECT_EQ(table.get(255, link), 0);
    EXPECT_EQ(table.get(256, link), -EIO);
    EXPECT_EQ(table.set_end(300), -EIO);
    EXPECT_EQ(table.set_end(3), 0);
    EXPECT_EQ(table.get(3, link), 0);
    EXPECT_EQ(link.kind, LinkKind::end);
    EXPECT_EQ(disk.reads, (std::vector<Access>{{layout.fat_offset(0), 512}}));

    // The next request reads it again.
    table.begin_request();
    EXPECT_EQ(table.get(3, link), 0);
    EXPECT_EQ(link.kind, LinkKind::free) << "never flushed";
    EXPECT_EQ(disk.reads.size(), 2u);
}

// On a volume whose table is counted, a free cluster that an entry points
// at is passed over, wherever in the table that entry stands: at either
// end of a kept page or at the volume's last cluster.
TEST(FatTable, a_search_passes_over_a_free_cluster_that_a_chain_meets)
{
    struct Case {
        FatKind kind;
        std::uint32_t clusters;
        std::uint32_t fat_sectors;
        std::uint32_t pointing;  // its entry points at cluster 2
    };
    const Case cases[] = {
        {FatKind::fat16, 20000, 80, 8191},   {FatKind::fat16, 20000, 80, 8192},
        {FatKind::fat16, 20000, 80, 20001},  {FatKind::fat32, 70000, 548, 4096},
        {FatKind::fat32, 70000, 548, 70001}, {FatKind::fat12, 4000, 12, 4001},
    };
    for (const Case& c : cases) {
        const image::VolumeLayout layout = layout_of(c.kind, c.clusters, c.fat_sectors);
        MemoryDisk disk(disk_bytes(layout));
        {
            FatTable writer(disk, layout);
            ASSERT_EQ(writer.set_next(c.pointing, 2), 0) << c.pointing;
            ASSERT_EQ(writer.flush(), 0) << c.pointing;
        }
        FatTable table(disk, layout);
        std::uint32_t found = 0;
        ASSERT_EQ(table.find_free(found), 0) << c.pointing;
        EXPECT_EQ(found, 3u) << c.pointing;
    }
}

}  // namespace
}  // namespace zuz::platform
