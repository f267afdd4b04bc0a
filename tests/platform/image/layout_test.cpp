// The boot sector and the partition table: what is used, and what is refused
// with which reason.
#include "platform/image/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <functional>

#include "platform/image/bytes.h"

namespace zuz::platform::image {
namespace {

using Sector = std::array<std::uint8_t, 512>;

// The boot sector of a 1.44 MB diskette as formatting tools write it.
Sector diskette()
{
    // The layout these fields give: 1 reserved sector, two FATs of 9 sectors, then 224 root
    // entries of 32 bytes in 14 sectors, so data begins at sector 33. Fields not set here stay
    // zero. The tests below change single fields of this sector and count on the rest being
    // accepted.
    Sector s{};
    s[0] = 0xEB;
    put16(s, 11, 512);
    s[13] = 1;
    put16(s, 14, 1);
    s[16] = 2;
    put16(s, 17, 224);
    put16(s, 19, 2880);
    s[21] = 0xF0;
    put16(s, 22, 9);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// A FAT32 volume of 80000 sectors with 512-byte clusters.
Sector fat32()
{
    // The jump, the 512-byte sectors, the one-sector clusters, the two FATs and the signature are
    // kept from the diskette; what follows replaces the fields in which FAT32 differs.
    Sector s = diskette();
    put16(s, 14, 32);
    // On FAT32 the root directory is an ordinary cluster chain, so the fixed root has no entries,
    // and the 16-bit sector count and FAT size are zero in favour of the 32-bit fields at 32 and
    // 36.
    put16(s, 17, 0);
    put16(s, 19, 0);
    put32(s, 32, 80000);
    put16(s, 22, 0);
    // Two FATs of 620 sectors leave 80000 - 32 - 1240 = 78728 clusters. With the two reserved
    // entries these need 78730 * 4 bytes, or 616 sectors, so 620 are enough, and the count is
    // above the 65524 at which FAT16 ends.
    put32(s, 36, 620);
    put32(s, 44, 2);
    return s;
}

constexpr std::uint64_t diskette_bytes = 2880 * 512;

TEST(ImageLayout, a_diskette_and_a_fat32_volume_are_read)
{
    const LayoutResult floppy = read_boot_sector(diskette(), diskette_bytes);
    ASSERT_EQ(floppy.error, "");
    EXPECT_EQ(floppy.layout.kind, FatKind::fat12);
    // 2880 sectors less the 33 before the data area, one sector to a cluster; fewer than 4085
    // clusters make it FAT12.
    EXPECT_EQ(floppy.layout.cluster_count, 2847u);
    EXPECT_EQ(floppy.layout.root_offset(), 19u * 512);
    // Cluster numbers start at 2, so cluster 2 is the first sector of the data area.
    EXPECT_EQ(floppy.layout.cluster_offset(2), 33u * 512);
    const LayoutResult big = read_boot_sector(fat32(), 80000 * 512);
    ASSERT_EQ(big.error, "");
    EXPECT_EQ(big.layout.kind, FatKind::fat32);
    EXPECT_EQ(big.layout.root_cluster, 2u);
}

TEST(ImageLayout, damaged_and_unsupported_boot_sectors_are_refused_with_a_reason)
{
    // One field is changed at a time, so that the expected reason can come from that field alone;
    // image_bytes is the size the volume is measured against.
    struct Case {
        const char* what;
        std::function<void(Sector&)> change;
        std::uint64_t image_bytes;
        std::string error;
    };
    // Two of the cases in numbers: FATs of 2000 sectors take 4000 of a volume of 2880, leaving no
    // data area. A FAT of 1 sector holds 341 entries of 12 bits, while the volume then has 2880 -
    // 1 - 2 - 14 = 2863 clusters.
    const Case cases[] = {
        {"no signature", [](Sector& s) { s[511] = 0; }, diskette_bytes, "it holds no FAT volume (no boot sector)"},
        {"no jump", [](Sector& s) { s[0] = 0; }, diskette_bytes, "it holds no FAT volume (no boot sector)"},
        {"256-byte sectors", [](Sector& s) { put16(s, 11, 256); }, diskette_bytes,
         "its sector size (256 bytes) is not one of 512, 1024, 2048 and 4096"},
        {"3 sectors a cluster", [](Sector& s) { s[13] = 3; }, diskette_bytes,
         "its boot sector gives no valid cluster size"},
        {"no FAT", [](Sector& s) { s[16] = 0; }, diskette_bytes, "its boot sector is damaged"},
        {"no reserved sector", [](Sector& s) { put16(s, 14, 0); }, diskette_bytes, "its boot sector is damaged"},
        {"no root directory", [](Sector& s) { put16(s, 17, 0); }, diskette_bytes,
         "its boot sector is damaged (no root directory)"},
        {"FATs larger than the volume", [](Sector& s) { put16(s, 22, 2000); }, diskette_bytes,
         "its boot sector is damaged (no room for data)"},
        {"a FAT too small", [](Sector& s) { put16(s, 22, 1); }, diskette_bytes,
         "its FAT is too small for its clusters"},
        {"a short image", [](Sector&) {}, diskette_bytes - 512,
         "its boot sector describes 1474560 bytes, more than the 1474048 bytes of the image"},
    };
    for (const Case& c : cases) {
        // A fresh sector for each case, so that no change carries over into the next.
        Sector s = diskette();
        c.change(s);
        EXPECT_EQ(read_boot_sector(s, c.image_bytes).error, c.error) << c.what;
    }
    Sector bad_root = fat32();
    // The last cluster is number 78729, so a root at 90000 is beyond the data area although the
    // sector is otherwise sound.
    put32(bad_root, 44, 90000);
    EXPECT_EQ(read_boot_sector(bad_root, 80000 * 512).error, "its root directory lies outside the volume");
    Sector small_fat = fat32();
    // 300 sectors hold 38400 entries of 4 bytes, but the smaller FATs leave 80000 - 32 - 600 =
    // 79368 clusters to be described.
    put32(small_fat, 36, 300);
    EXPECT_EQ(read_boot_sector(small_fat, 80000 * 512).error, "its FAT is too small for its clusters");
}

TEST(ImageLayout, a_volume_is_bounded_by_its_partition)
{
    // The volume may end where its partition ends, not a byte later,
    // however large the image behind it.
    EXPECT_EQ(read_boot_sector(diskette(), diskette_bytes, "partition 1").error, "");
    // The same shortfall of one sector as in the short image above; the third argument changes
    // what the message names as too small.
    EXPECT_EQ(read_boot_sector(diskette(), diskette_bytes - 512, "partition 1").error,
              "its boot sector describes 1474560 bytes, more than the 1474048 bytes of partition 1");
}

// A FAT32 volume of `clusters` one-sector clusters, its FAT just large
// enough for them.
Sector fat32_of(std::uint32_t clusters)
{
    Sector s = fat32();
    // The 2 counts the reserved entries before cluster 2. Division rounds down, so 1 is added;
    // when the entries fill their last sector exactly, this leaves one sector to spare, which does
    // no harm.
    const std::uint32_t fat_sectors = static_cast<std::uint32_t>((std::uint64_t{clusters} + 2) * 4 / 512 + 1);
    put32(s, 36, fat_sectors);
    // The total is the sum of the reserved sectors, both FATs and the clusters, so the data area
    // holds exactly the number asked for. The field has 32 bits, which bounds the counts that can
    // be passed: 0x0FFFFFF3 clusters give 272629779 sectors.
    put32(s, 32, 32 + 2 * fat_sectors + clusters);
    return s;
}

TEST(ImageLayout, fat32_volumes_with_more_clusters_than_28_bits_number_are_refused)
{
    // 2^41 bytes are 2^32 sectors of 512 bytes, more than a 32-bit sector count can describe, so a
    // refusal here cannot be for the size of the image.
    constexpr std::uint64_t huge_image = std::uint64_t{1} << 41;
    // The largest count accepted: its last cluster is number 0x0FFFFFF4, still below 0x0FFFFFF7,
    // the mark of a bad cluster. The next count up is refused.
    const LayoutResult largest = read_boot_sector(fat32_of(0x0FFFFFF3), huge_image);
    ASSERT_EQ(largest.error, "");
    EXPECT_EQ(largest.layout.cluster_count, 0x0FFFFFF3u);
    EXPECT_EQ(read_boot_sector(fat32_of(0x0FFFFFF4), huge_image).error,
              "its boot sector gives 268435444 clusters, more than the 268435443 that FAT32 can number");
    EXPECT_EQ(read_boot_sector(fat32_of(274661344), huge_image).error,
              "its boot sector gives 274661344 clusters, more than the 268435443 that FAT32 can number");
    // Refused for what it describes, it is still a volume, not a partition
    // table.
    EXPECT_FALSE(looks_partitioned(fat32_of(274661344)));
}

// Each entry is {type, first sector, sector count}. The table has room for four: it starts at byte
// 446, and four entries of 16 bytes end at 510, where the signature stands. A fifth would write
// over the signature and past the sector.
Sector partition_table(std::initializer_list<std::array<std::uint32_t, 3>> entries)
{
    Sector s{};
    s[510] = 0x55;
    s[511] = 0xAA;
    std::size_t at = 446;
    for (const auto& [type, first, count] : entries) {
        // The boot flag and the cylinder, head and sector fields stay zero; the partitions are
        // described by sector numbers alone.
        s[at + 4] = static_cast<std::uint8_t>(type);
        put32(s, at + 8, first);
        put32(s, at + 12, count);
        at += 16;
    }
    return s;
}

// A disk's sectors that are not zeros, by sector number; the first is its
// partition table.
using Disk = std::map<std::uint64_t, Sector>;

SectorReader reader(const Disk& disk)
{
    // The disk is captured by reference and must outlive the reader. A sector missing from the map
    // reads as zeros and is no error, which is how a record without a signature is made below. A
    // whole sector is copied, so the buffer must hold at least 512 bytes.
    return [&disk](std::uint64_t offset, std::span<std::uint8_t> bytes) {
        const auto found = disk.find(offset / 512);
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        if (found != disk.end())
            std::copy(found->second.begin(), found->second.end(), bytes.begin());
        return 0;
    };
}

PartitionResult find(const Disk& disk, int number, std::uint64_t disk_bytes = 100000 * 512)
{
    // Number 0 asks for the first usable partition, any other number for that one. Sector 0 must
    // be in the map, since at() throws otherwise. The default disk has 100000 sectors, the bound
    // that the cases below go past.
    return find_partition(disk.at(0), number, disk_bytes, reader(disk));
}

TEST(ImageLayout, partitions_are_found_or_refused_by_type)
{
    const Sector two = partition_table({{0x83, 2048, 1000}, {0x06, 4096, 50000}});
    EXPECT_TRUE(looks_partitioned(two));
    // A diskette's boot sector ends in the same 0x55 0xAA as a partition table, so the signature
    // alone must not decide.
    EXPECT_FALSE(looks_partitioned(diskette()));
    const Disk disk{{0, two}};
    // Partition 1 is passed over as a Linux partition, so 0 gives the same answer as 2, and the
    // result tells which number was chosen.
    EXPECT_EQ(find(disk, 0).offset, 4096u * 512);
    EXPECT_EQ(find(disk, 2).offset, 4096u * 512);
    EXPECT_EQ(find(disk, 0).bytes, 50000u * 512);
    EXPECT_EQ(find(disk, 0).number, 2);
    struct Case {
        Sector table;
        int number;
        std::string error;
    };
    const std::string gpt = "it is a GPT disk; only disks with an MBR partition table can be used";
    const Case cases[] = {
        {two, 1, "its partition 1 is a Linux partition, not a FAT partition"},
        {two, 3, "it has no partition 3"},
        {two, 5, "it has no partition 5"},
        {partition_table({{0x0F, 2048, 1000}}), 1,
         "its partition 1 is an extended partition, not a FAT partition (its logical drives are numbered from 5)"},
        {partition_table({{0x07, 2048, 1000}}), 1, "its partition 1 is an NTFS or exFAT partition, not a FAT partition"},
        {partition_table({{0x42, 2048, 1000}}), 1, "its partition 1 is a partition of type 0x42, not a FAT partition"},
        {partition_table({{0x0C, 2048, 200000}}), 0, "its partition 1 lies outside the image"},
        // A protective partition, or a hybrid table beside it: a GPT disk
        // however the partition is asked for.
        {partition_table({{0xEE, 1, 99999}}), 0, gpt},
        {partition_table({{0xEE, 1, 99999}}), 1, gpt},
        {partition_table({{0x06, 2048, 1000}, {0xEE, 4096, 9999}}), 1, gpt},
        {partition_table({{0xEE, 1, 99999}}), 5, gpt},
        // Hidden FAT partitions are passed over unless named.
        {partition_table({{0x16, 2048, 1000}, {0x83, 4096, 1000}}), 0,
         "its partition table holds no FAT partition but hidden partition 1, which is used only when named"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find({{0, c.table}}, c.number).error, c.error) << c.number;
}

TEST(ImageLayout, hidden_fat_partitions_are_used_when_named)
{
    // The types of the FAT partitions 0x01, 0x04, 0x06, 0x0B, 0x0C and 0x0E with 0x10 added, which
    // marks them hidden. Partition 2 is a plain FAT partition, to show that 0 goes past the hidden
    // one.
    for (const std::uint32_t type : {0x11u, 0x14u, 0x16u, 0x1Bu, 0x1Cu, 0x1Eu}) {
        const Disk disk{{0, partition_table({{type, 2048, 1000}, {0x06, 4096, 2000}})}};
        EXPECT_EQ(find(disk, 1).offset, 2048u * 512) << type;
        EXPECT_EQ(find(disk, 1).error, "") << type;
        EXPECT_EQ(find(disk, 0).number, 2) << type;
    }
}

// An extended boot record: its logical drive (from the record) and its link
// to the next record (from the extended partition's start).
Sector extended_record(std::array<std::uint32_t, 3> drive, std::array<std::uint32_t, 3> link = {0, 0, 0})
{
    // The drive is the first entry and the link the second. A link left at zeros has type 0 and
    // ends the chain.
    return partition_table({drive, link});
}

TEST(ImageLayout, logical_drives_are_numbered_from_5_in_the_order_of_their_chain)
{
    // Primary 1 FAT16; the extended partition from sector 10000 holds, in
    // chain order, a Linux partition (5), a record with no drive, a FAT16
    // drive (6), a hidden FAT32 drive (7) and a FAT32 drive (8); the
    // records are not in the order of their sectors.
    const Disk disk{
        {0, partition_table({{0x06, 2048, 4000}, {0x0F, 10000, 80000}})},
        {10000, extended_record({0x83, 63, 1000}, {0x05, 40000, 5000})},
        {50000, extended_record({0, 0, 0}, {0x05, 20000, 5000})},
        {30000, extended_record({0x06, 63, 4000}, {0x05, 30000, 5000})},
        {40000, extended_record({0x1B, 100, 3000}, {0x05, 60000, 5000})},
        {70000, extended_record({0x0B, 63, 8000})},
    };
    struct Case {
        int number;
        std::uint64_t sector;
        std::uint64_t count;
    };
    // The links count from sector 10000, so the records are read at 10000, 50000, 30000, 40000 and
    // 70000. A drive counts from its own record: drive 6 is at 30000 + 63 and drive 7 at 40000 +
    // 100. The empty record at 50000 uses up no number.
    const Case cases[] = {{1, 2048, 4000}, {6, 30063, 4000}, {7, 40100, 3000}, {8, 70063, 8000}};
    for (const Case& c : cases) {
        const PartitionResult found = find(disk, c.number);
        EXPECT_EQ(found.error, "") << c.number;
        EXPECT_EQ(found.number, c.number);
        EXPECT_EQ(found.offset, c.sector * 512) << c.number;
        EXPECT_EQ(found.bytes, c.count * 512) << c.number;
    }
    EXPECT_EQ(find(disk, 5).error, "its partition 5 is a Linux partition, not a FAT partition");
    EXPECT_EQ(find(disk, 9).error, "it has no partition 9");

    // Without a FAT primary partition, the first FAT logical drive that is
    // not hidden.
    Disk logical_only = disk;
    // Type 0x85, Linux's own extended partition, must be followed like 0x05 and 0x0F. Drive 5 is a
    // Linux partition, so 6 is the first that fits.
    logical_only[0] = partition_table({{0x83, 2048, 4000}, {0x85, 10000, 80000}});
    EXPECT_EQ(find(logical_only, 0).number, 6);
    // With drive 6 hidden as well, and 7 hidden from the start, the choice moves on to 8.
    logical_only[30000] = extended_record({0x16, 63, 4000}, {0x05, 30000, 5000});
    EXPECT_EQ(find(logical_only, 0).number, 8);
}

TEST(ImageLayout, a_chain_of_logical_drives_that_loops_breaks_or_leaves_the_image_is_refused)
{
    const Sector table = partition_table({{0x83, 2048, 4000}, {0x05, 10000, 80000}});
    const std::string chain = "the chain of logical drives in its extended partition ";
    struct Case {
        const char* what;
        Disk disk;
        int number;
        std::string error;
    };
    // Sectors in the messages are absolute: a link of 200000 is 10000 + 200000 = 210000. The sum
    // must be made in more than 32 bits: 10000 + 0xFFFFFFFF is 4294977295, but would wrap to 9999,
    // a sector inside the image. A link of type 0x05 to sector 0 is no end of the chain but leads
    // back to its first record. Numbers are asked for that the chain cannot answer before the
    // damage.
    const Case cases[] = {
        {"a record linking to itself",
         {{0, table}, {10000, extended_record({0x83, 63, 100}, {0x05, 0, 100})}}, 0,
         chain + "loops (at sector 10000)"},
        {"a loop of two records",
         {{0, table},
          {10000, extended_record({0x83, 63, 100}, {0x05, 5000, 100})},
          {15000, extended_record({0x83, 63, 100}, {0x05, 0, 100})}},
         7, chain + "loops (at sector 10000)"},
        {"a link past the image's end",
         {{0, table}, {10000, extended_record({0x83, 63, 100}, {0x05, 200000, 100})}}, 6,
         chain + "leaves the image (at sector 210000)"},
        {"a link whose sector number wraps",
         {{0, table}, {10000, extended_record({0x83, 63, 100}, {0x05, 0xFFFFFFFF, 100})}}, 6,
         chain + "leaves the image (at sector 4294977295)"},
        {"an extended partition past the end",
         {{0, partition_table({{0x0F, 300000, 100}})}}, 5, chain + "leaves the image (at sector 300000)"},
        {"a record without its signature",
         {{0, table}, {10000, extended_record({0x83, 63, 100}, {0x05, 5000, 100})}}, 0,
         chain + "is broken: no extended boot record (at sector 15000)"},
        {"an extended partition over the partition table",
         {{0, partition_table({{0x06, 2048, 1000}, {0x05, 0, 99999}})}}, 5,
         chain + "is broken: its extended partition begins at the partition table"},
        {"a logical drive past the image's end",
         {{0, table}, {10000, extended_record({0x06, 63, 100000})}}, 5, "its partition 5 lies outside the image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.disk, c.number).error, c.error) << c.what;

    // A drive before the damage is found; the chain is read only as far as
    // the answer needs.
    const Disk damaged_later{{0, table},
                             {10000, extended_record({0x06, 63, 100}, {0x05, 5000, 100})},
                             {15000, extended_record({0x83, 63, 100}, {0x05, 0, 100})}};
    // Drive 5 is in the first record, so neither 5 nor 0 needs the link that leads back. Asking
    // for 7 reads past drives 5 and 6 and meets the loop.
    EXPECT_EQ(find(damaged_later, 5).error, "");
    EXPECT_EQ(find(damaged_later, 0).number, 5);
    EXPECT_EQ(find(damaged_later, 7).error, chain + "loops (at sector 10000)");

    // A chain of distinct records longer than any disk's is cut off.
    Disk endless{{0, partition_table({{0x05, 1, 99999}})}};
    // Record i is at sector 1 + i and links to 1 + (i + 1), the next one, so no sector comes twice
    // and the loop check cannot end the walk. There is one record more than max_logical_drives,
    // and all hold Linux partitions, so that a search with 0 does not stop early.
    for (std::uint32_t i = 0; i <= max_logical_drives; ++i)
        endless[1 + i] = extended_record({0x83, 1, 1}, {0x05, i + 1, 1});
    EXPECT_EQ(find(endless, 0).error, chain + "is longer than 256 records");
}

}  // namespace
}  // namespace zuz::platform::image
