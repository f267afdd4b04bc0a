// Where a FAT volume lies in an image file and how it is laid out: the
// partition table of a hard-disk image and the boot sector's parameter
// block of the volume, read from the first sectors and checked before any
// other read, so that a damaged or unsupported image is refused with one
// reason and never read past its description.
//
// A raw volume begins at byte 0 (a diskette image, or any volume whose boot
// sector describes it). A hard-disk image begins with a master boot record:
// four primary entries at byte 446, each with a type, a first sector and a
// sector count in 512-byte sectors, numbered 1 to 4. The FAT types (1
// FAT12; 4, 6 and 14 FAT16; 11 and 12 FAT32) are used; their hidden kinds
// (the same types plus 0x10) only when named, never as the first FAT
// partition of a disk. An extended partition (0x05, 0x0F, 0x85) holds the
// logical drives: its first sector is an extended boot record whose first
// entry is a logical drive (its first sector counted from that record) and
// whose second entry links to the next record (counted from the extended
// partition's start). Logical drives are numbered from 5 in the order of
// that chain, as the disk tools of Linux number them; a chain that loops,
// breaks or leaves the image is refused with where it does. A disk whose
// table holds GPT's protective partition is a GPT disk, refused as such
// whatever partition is asked for; every other type is refused by name.
//
// A diskette image may lack its unused tail (archives often keep images so
// cut): such a volume's room is its own size, and the missing sectors read
// as empty ones.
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
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// volume's, refused then for what it describes (its sector size, its
// cluster size, its count of clusters), never as a partition table.
bool looks_partitioned(std::span<const std::uint8_t> sector);

// The largest diskette: 2.88 MB.
constexpr std::uint64_t largest_diskette_bytes = 2880 * 1024;

// The bytes a raw volume whose boot sector is `sector` may take in an image
// of `image_bytes`: the image's, or where a diskette's volume (one of at most
// 2.88 MB) is cut short, the volume's own bytes.
std::uint64_t raw_volume_room(std::span<const std::uint8_t> sector, std::uint64_t image_bytes);

struct PartitionResult {
    int number = 0;  // 1 to 4 a primary partition, from 5 a logical drive
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::string error;
};

// Reads the 512 bytes at `offset` of the disk: 0 or the negated errno.
using SectorReader = std::function<int(std::uint64_t offset, std::span<std::uint8_t> sector)>;

// The most extended boot records a chain is followed through.
constexpr int max_logical_drives = 256;

// Partition `number` (1 to 4 primary, from 5 logical), or with 0 the first
// FAT partition that is not hidden: the primary ones first, then the
// logical drives. `sector` is the disk's first sector; the chain of
// logical drives is read through `read`, only as far as the answer needs.
PartitionResult find_partition(std::span<const std::uint8_t> sector, int number, std::uint64_t image_bytes,
                               const SectorReader& read);

// The partitions DOS gives drive letters, in its order: every FAT partition
// that is not hidden, the primary ones in table order, then the logical
// drives in their chain's order, each with its error when it lies outside
// the image. `error` tells why the listing ends where it does: a GPT disk,
// or a chain of logical drives that loops, breaks or leaves the image.
struct PartitionList {
    std::vector<PartitionResult> partitions;
    std::string error;
};
PartitionList dos_partitions(std::span<const std::uint8_t> sector, std::uint64_t image_bytes,
                             const SectorReader& read);

}  // namespace zuz::platform::image
