#include "platform/image/layout.h"

#include <array>

#include "platform/image/bytes.h"

namespace zuz::platform::image {

namespace {

constexpr std::size_t partition_table = 446;
constexpr std::size_t partition_entry_bytes = 16;

bool power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool signed_sector(std::span<const std::uint8_t> sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

struct PartitionType {
    std::uint8_t code;
    const char* name;  // nullptr: a FAT partition
};

constexpr std::array partition_types{
    PartitionType{0x01, nullptr}, PartitionType{0x04, nullptr}, PartitionType{0x06, nullptr},
    PartitionType{0x0E, nullptr}, PartitionType{0x0B, nullptr}, PartitionType{0x0C, nullptr},
    PartitionType{0x05, "an extended partition"}, PartitionType{0x0F, "an extended partition"},
    PartitionType{0x85, "an extended partition"}, PartitionType{0x07, "an NTFS or exFAT partition"},
    PartitionType{0x83, "a Linux partition"}, PartitionType{0xEE, "a GPT disk's protective partition"},
};

std::string type_name(std::uint8_t code)
{
    for (const PartitionType& type : partition_types)
        if (type.code == code && type.name)
            return type.name;
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string("a partition of type 0x") + digits[code >> 4] + digits[code & 15];
}

bool fat_type(std::uint8_t code)
{
    for (const PartitionType& type : partition_types)
        if (type.code == code)
            return type.name == nullptr;
    return false;
}

}  // namespace

LayoutResult read_boot_sector(std::span<const std::uint8_t> sector, std::uint64_t room_bytes, std::string_view room)
{
    LayoutResult result;
    VolumeLayout& v = result.layout;
    auto refuse = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    if (sector.size() < 512 || !signed_sector(sector) || (sector[0] != 0xEB && sector[0] != 0xE9))
        return refuse("it holds no FAT volume (no boot sector)");
    v.sector_bytes = get16(sector, 11);
    const std::uint32_t sectors_per_cluster = sector[13];
    v.reserved_sectors = get16(sector, 14);
    v.fat_count = sector[16];
    v.root_entries = get16(sector, 17);
    v.total_sectors = get16(sector, 19) != 0 ? get16(sector, 19) : get32(sector, 32);
    v.fat_sectors = get16(sector, 22) != 0 ? get16(sector, 22) : get32(sector, 36);
    if (v.sector_bytes != 512 && v.sector_bytes != 1024 && v.sector_bytes != 2048 && v.sector_bytes != 4096)
        return refuse("its sector size (" + std::to_string(v.sector_bytes) +
                      " bytes) is not one of 512, 1024, 2048 and 4096");
    if (!power_of_two(sectors_per_cluster) || sectors_per_cluster * v.sector_bytes > 65536)
        return refuse("its boot sector gives no valid cluster size");
    v.cluster_bytes = sectors_per_cluster * v.sector_bytes;
    if (v.reserved_sectors == 0 || v.fat_count == 0 || v.fat_count > 4 || v.fat_sectors == 0 ||
        v.total_sectors == 0)
        return refuse("its boot sector is damaged");
    const std::uint64_t root_sectors = (std::uint64_t{v.root_entries} * 32 + v.sector_bytes - 1) / v.sector_bytes;
    const std::uint64_t meta = v.reserved_sectors + std::uint64_t{v.fat_count} * v.fat_sectors + root_sectors;
    if (meta >= v.total_sectors)
        return refuse("its boot sector is damaged (no room for data)");
    result.in_form = true;
    if (v.volume_bytes() > room_bytes)
        return refuse("its boot sector describes " + std::to_string(v.volume_bytes()) + " bytes, more than the " +
                      std::to_string(room_bytes) + " bytes of " + std::string(room));
    v.cluster_count = static_cast<std::uint32_t>((v.total_sectors - meta) / sectors_per_cluster);
    if (v.cluster_count == 0)
        return refuse("its boot sector is damaged (no clusters)");
    if (v.cluster_count > fat32_max_clusters)
        return refuse("its boot sector gives " + std::to_string(v.cluster_count) + " clusters, more than the " +
                      std::to_string(fat32_max_clusters) + " that FAT32 can number");
    v.kind = v.cluster_count < 4085 ? FatKind::fat12 : v.cluster_count < 65525 ? FatKind::fat16 : FatKind::fat32;
    const std::uint64_t entry_bits = v.kind == FatKind::fat12 ? 12 : v.kind == FatKind::fat16 ? 16 : 32;
    if ((std::uint64_t{v.cluster_count} + 2) * entry_bits > std::uint64_t{v.fat_sectors} * v.sector_bytes * 8)
        return refuse("its FAT is too small for its clusters");
    if (v.kind == FatKind::fat32) {
        if (v.root_entries != 0 || get16(sector, 22) != 0)
            return refuse("its boot sector is damaged");
        v.root_cluster = get32(sector, 44);
        if (v.root_cluster < 2 || v.root_cluster > v.last_cluster())
            return refuse("its root directory lies outside the volume");
        const std::uint16_t flags = get16(sector, 40);
        v.mirrored = (flags & 0x80) == 0;
        v.active_fat = v.mirrored ? 0 : flags & 0x0F;
        if (v.active_fat >= v.fat_count)
            return refuse("its boot sector is damaged");
    } else if (v.root_entries == 0) {
        return refuse("its boot sector is damaged (no root directory)");
    }
    return result;
}

bool looks_partitioned(std::span<const std::uint8_t> sector)
{
    if (sector.size() < 512 || !signed_sector(sector))
        return false;
    const LayoutResult volume = read_boot_sector(sector, ~std::uint64_t{0});
    if (volume.error.empty())
        return false;
    bool any_partition = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t entry = partition_table + i * partition_entry_bytes;
        if ((sector[entry] & 0x7F) != 0)
            return false;
        any_partition = any_partition || (sector[entry + 4] != 0 && get32(sector, entry + 12) != 0);
    }
    return any_partition || !volume.in_form;
}

PartitionResult find_partition(std::span<const std::uint8_t> sector, int number, std::uint64_t image_bytes)
{
    PartitionResult result;
    for (int i = 1; i <= 4; ++i) {
        if (number != 0 && i != number)
            continue;
        const std::size_t entry = partition_table + static_cast<std::size_t>(i - 1) * partition_entry_bytes;
        const std::uint8_t type = sector[entry + 4];
        const std::uint64_t first = get32(sector, entry + 8);
        const std::uint64_t count = get32(sector, entry + 12);
        if (type == 0 || count == 0) {
            if (number != 0) {
                result.error = "it has no partition " + std::to_string(number);
                return result;
            }
            continue;
        }
        if (!fat_type(type)) {
            if (number != 0) {
                result.error = "its partition " + std::to_string(number) + " is " + type_name(type) +
                               ", not a FAT partition";
                return result;
            }
            continue;
        }
        if ((first + count) * 512 > image_bytes || first == 0) {
            result.error = "its partition " + std::to_string(i) + " lies outside the image";
            return result;
        }
        result.number = i;
        result.offset = first * 512;
        result.bytes = count * 512;
        return result;
    }
    result.error = "its partition table holds no FAT partition";
    return result;
}

}  // namespace zuz::platform::image
