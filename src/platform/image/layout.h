// Where a FAT volume lies in an image file and how it is laid out: the
// partition table of a hard-disk image and the boot sector's parameter
// block of the volume, read from the first sectors and checked before any
// other read, so that a damaged or unsupported image is refused with one
// reason and never read past its description.
//
// A raw volume begins at byte 0 (a diskette image, or any volume whose boot
// sector describes it). A hard-disk image begins with a master boot record:
// four primary entries at byte 446, each with a type, a first sector and a
// sector count in 512-byte sectors. The FAT types (1 FAT12; 4, 6 and 14
// FAT16; 11 and 12 FAT32) are used; extended partitions and every other
// type are refused by name.
//
// The volume's kind follows from its count of clusters, as the format
// defines it: below 4085 FAT12, below 65525 FAT16, else FAT32, whose
// entries number clusters in 28 bits and so hold at most 0x0FFFFFF3 data
// clusters (the highest cluster numbers mark bad clusters and chain ends).
//
// A volume lies within its room: its partition, or the rest of a raw image
// from the volume's start. A boot sector that claims more is refused, so
// that nothing outside the room is ever read or written for the volume.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zuz::platform::image {

enum class FatKind { fat12, fat16, fat32 };

// Offsets are bytes from the volume's boot sector.
struct VolumeLayout {
    std::uint32_t sector_bytes = 512;
    std::uint32_t cluster_bytes = 0;
    std::uint32_t reserved_sectors = 0;
    std::uint32_t fat_count = 0;
    std::uint32_t fat_sectors = 0;
    std::uint32_t root_entries = 0;     // FAT12 and FAT16: the fixed root directory
    std::uint32_t root_cluster = 0;     // FAT32: the root directory's first cluster
    std::uint32_t total_sectors = 0;
    std::uint32_t cluster_count = 0;    // data clusters, numbered from 2
    std::uint32_t active_fat = 0;       // FAT32 without mirroring: the one FAT in use
    bool mirrored = true;               // every FAT copy is written
    FatKind kind = FatKind::fat12;

    std::uint64_t fat_offset(std::uint32_t copy) const
    {
        return (std::uint64_t{reserved_sectors} + std::uint64_t{copy} * fat_sectors) * sector_bytes;
    }
    std::uint64_t root_offset() const { return fat_offset(fat_count); }
    std::uint64_t data_offset() const
    {
        return root_offset() + ((std::uint64_t{root_entries} * 32 + sector_bytes - 1) / sector_bytes) * sector_bytes;
    }
    std::uint64_t cluster_offset(std::uint32_t cluster) const
    {
        return data_offset() + std::uint64_t{cluster - 2} * cluster_bytes;
    }
    std::uint32_t last_cluster() const { return cluster_count + 1; }
    // The bytes the volume takes, from its boot sector on.
    std::uint64_t volume_bytes() const { return std::uint64_t{total_sectors} * sector_bytes; }
};

// The most data clusters a FAT32 volume may have.
constexpr std::uint32_t fat32_max_clusters = 0x0FFFFFF5 - 2;

struct LayoutResult {
    VolumeLayout layout;
    std::string error;  // empty when the volume can be used
    // The sector is a boot sector in form: its fields make a volume's shape,
    // and a refusal is of the volume it describes.
    bool in_form = false;
};

// The volume from its boot sector (`sector`, 512 bytes at least), with
// `room_bytes` the bytes from there that it may take and `room` what holds
// them, named in a refusal ("the image",
// "partition 2").
LayoutResult read_boot_sector(std::span<const std::uint8_t> sector, std::uint64_t room_bytes, std::string_view room = "the image");

// Whether a first sector is a master boot record rather than a volume's boot
// sector: no parameter block of a usable volume, and partition entries that
// make sense. A parameter block in form over an empty partition table is a
// volume's, refused then for what it describes.
bool looks_partitioned(std::span<const std::uint8_t> sector);

struct PartitionResult {
    int number = 0;  // 1 to 4
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::string error;
};

// Partition `number` (1 to 4), or with 0 the first FAT partition.
PartitionResult find_partition(std::span<const std::uint8_t> sector, int number, std::uint64_t image_bytes);

}  // namespace zuz::platform::image
