// The boot sector and the partition table: what is used, and what is refused
// with which reason.
#include "platform/image/layout.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "platform/image/bytes.h"

namespace zuz::platform::image {
namespace {

using Sector = std::array<std::uint8_t, 512>;

// The boot sector of a 1.44 MB diskette as formatting tools write it.
Sector diskette()
{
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
    Sector s = diskette();
    put16(s, 14, 32);
    put16(s, 17, 0);
    put16(s, 19, 0);
    put32(s, 32, 80000);
    put16(s, 22, 0);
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
    EXPECT_EQ(floppy.layout.cluster_count, 2847u);
    EXPECT_EQ(floppy.layout.root_offset(), 19u * 512);
    EXPECT_EQ(floppy.layout.cluster_offset(2), 33u * 512);
    const LayoutResult big = read_boot_sector(fat32(), 80000 * 512);
    ASSERT_EQ(big.error, "");
    EXPECT_EQ(big.layout.kind, FatKind::fat32);
    EXPECT_EQ(big.layout.root_cluster, 2u);
}

TEST(ImageLayout, damaged_and_unsupported_boot_sectors_are_refused_with_a_reason)
{
    struct Case {
        const char* what;
        std::function<void(Sector&)> change;
        std::uint64_t image_bytes;
        std::string error;
    };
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
        Sector s = diskette();
        c.change(s);
        EXPECT_EQ(read_boot_sector(s, c.image_bytes).error, c.error) << c.what;
    }
    Sector bad_root = fat32();
    put32(bad_root, 44, 90000);
    EXPECT_EQ(read_boot_sector(bad_root, 80000 * 512).error, "its root directory lies outside the volume");
    Sector small_fat = fat32();
    put32(small_fat, 36, 300);
    EXPECT_EQ(read_boot_sector(small_fat, 80000 * 512).error, "its FAT is too small for its clusters");
}

TEST(ImageLayout, a_volume_is_bounded_by_its_partition)
{
    // The volume may end where its partition ends, not a byte later,
    // however large the image behind it.
    EXPECT_EQ(read_boot_sector(diskette(), diskette_bytes, "partition 1").error, "");
    EXPECT_EQ(read_boot_sector(diskette(), diskette_bytes - 512, "partition 1").error,
              "its boot sector describes 1474560 bytes, more than the 1474048 bytes of partition 1");
}

// A FAT32 volume of `clusters` one-sector clusters, its FAT just large
// enough for them.
Sector fat32_of(std::uint32_t clusters)
{
    Sector s = fat32();
    const std::uint32_t fat_sectors = static_cast<std::uint32_t>((std::uint64_t{clusters} + 2) * 4 / 512 + 1);
    put32(s, 36, fat_sectors);
    put32(s, 32, 32 + 2 * fat_sectors + clusters);
    return s;
}

TEST(ImageLayout, fat32_volumes_with_more_clusters_than_28_bits_number_are_refused)
{
    constexpr std::uint64_t huge_image = std::uint64_t{1} << 41;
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

Sector partition_table(std::initializer_list<std::array<std::uint32_t, 3>> entries)
{
    Sector s{};
    s[510] = 0x55;
    s[511] = 0xAA;
    std::size_t at = 446;
    for (const auto& [type, first, count] : entries) {
        s[at + 4] = static_cast<std::uint8_t>(type);
        put32(s, at + 8, first);
        put32(s, at + 12, count);
        at += 16;
    }
    return s;
}

TEST(ImageLayout, partitions_are_found_or_refused_by_type)
{
    constexpr std::uint64_t disk = 100000 * 512;
    const Sector two = partition_table({{0x83, 2048, 1000}, {0x06, 4096, 50000}});
    EXPECT_TRUE(looks_partitioned(two));
    EXPECT_FALSE(looks_partitioned(diskette()));
    EXPECT_EQ(find_partition(two, 0, disk).offset, 4096u * 512);
    EXPECT_EQ(find_partition(two, 2, disk).offset, 4096u * 512);
    EXPECT_EQ(find_partition(two, 0, disk).bytes, 50000u * 512);
    EXPECT_EQ(find_partition(two, 0, disk).number, 2);
    struct Case {
        Sector table;
        int number;
        std::string error;
    };
    const Case cases[] = {
        {two, 1, "its partition 1 is a Linux partition, not a FAT partition"},
        {two, 3, "it has no partition 3"},
        {partition_table({{0x05, 2048, 1000}}), 0, "its partition table holds no FAT partition"},
        {partition_table({{0x0F, 2048, 1000}}), 1, "its partition 1 is an extended partition, not a FAT partition"},
        {partition_table({{0xEE, 1, 99999}}), 1, "its partition 1 is a GPT disk's protective partition, not a FAT partition"},
        {partition_table({{0x07, 2048, 1000}}), 1, "its partition 1 is an NTFS or exFAT partition, not a FAT partition"},
        {partition_table({{0x42, 2048, 1000}}), 1, "its partition 1 is a partition of type 0x42, not a FAT partition"},
        {partition_table({{0x0C, 2048, 200000}}), 0, "its partition 1 lies outside the image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_partition(c.table, c.number, disk).error, c.error) << c.number;
}

}  // namespace
}  // namespace zuz::platform::image
