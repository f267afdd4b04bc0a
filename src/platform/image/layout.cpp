/*
 * Turns the first sector of a disk or volume image into checked byte ranges. read_boot_sector
 * decodes and tests a volume's parameter block, and looks_partitioned uses its verdict to tell
 * such a sector from a partition table. find_partition and dos_partitions share one walk,
 * search_disk, which hands numbered entries to a PartitionSearch and, where wanted, follows the
 * chain of extended boot records through the caller's reader. A true from the walking functions
 * means that the walk must stop, for a success or a refusal alike; which of the two it was stays
 * in the PartitionSearch. Refusals travel as text in a result's error.
 */
#include "platform/image/layout.h"

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "platform/image/bytes.h"

namespace zuz::platform::image {

namespace {

// Four entries of 16 bytes from 446 end at byte 510, just where the signature begins. Extended
// boot records have the same layout, so entry_of serves both kinds of sector.
constexpr std::size_t partition_table = 446;
constexpr std::size_t partition_entry_bytes = 16;

// Clearing the lowest set bit leaves nothing when there was just one: 8 & 7 is 0, but 12 & 11 is
// 8. Zero needs its own test because it would pass the second.
bool power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Indexes without a size check, so a caller must first be sure of 512 bytes.
bool signed_sector(std::span<const std::uint8_t> sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// How the search treats a type: fat can be the default choice and is listed, hidden_fat is used
// when asked for by number, extended is followed for its logical drives, and other is passed over,
// or refused when asked for by number.
enum class Use { fat, hidden_fat, extended, other };

struct PartitionType {
    std::uint8_t code;
    Use use;
    const char* name;  // for a type that is not FAT
};

// Kept out of the table below because search_disk looks for it before any entry is offered and
// gives up the whole disk.
constexpr std::uint8_t gpt_protective = 0xEE;

// Each code occurs once, so the order of the rows does not change a lookup. A code given Use::fat
// here becomes eligible both as the default choice and for a listing.
constexpr std::array partition_types{
    PartitionType{0x01, Use::fat, nullptr}, PartitionType{0x04, Use::fat, nullptr},
    PartitionType{0x06, Use::fat, nullptr}, PartitionType{0x0E, Use::fat, nullptr},
    PartitionType{0x0B, Use::fat, nullptr}, PartitionType{0x0C, Use::fat, nullptr},
    PartitionType{0x11, Use::hidden_fat, nullptr}, PartitionType{0x14, Use::hidden_fat, nullptr},
    PartitionType{0x16, Use::hidden_fat, nullptr}, PartitionType{0x1E, Use::hidden_fat, nullptr},
    PartitionType{0x1B, Use::hidden_fat, nullptr}, PartitionType{0x1C, Use::hidden_fat, nullptr},
    PartitionType{0x05, Use::extended, "an extended partition"},
    PartitionType{0x0F, Use::extended, "an extended partition"},
    PartitionType{0x85, Use::extended, "an extended partition"},
    PartitionType{0x07, Use::other, "an NTFS or exFAT partition"},
    PartitionType{0x83, Use::other, "a Linux partition"},
};

Use type_use(std::uint8_t code)
{
    for (const PartitionType& type : partition_types)
        if (type.code == code)
            return type.use;
    // An unknown type still holds its partition number. Type 0 ends up here too, which is why the
    // search tests for an empty entry before it looks at this use.
    return Use::other;
}

// The FAT rows have a null name, and the test of type.name keeps that from reaching the
// std::string.
std::string type_name(std::uint8_t code)
{
    for (const PartitionType& type : partition_types)
        if (type.code == code && type.name)
            return type.name;
    static constexpr char digits[] = "0123456789ABCDEF";
    // High half first: code 0xA5 takes digits[10] and digits[5] and reads "0xA5".
    return std::string("a partition of type 0x") + digits[code >> 4] + digits[code & 15];
}

// One table entry. `first` means nothing without its base: the disk's start for a primary
// partition, the record's own sector for a logical drive, the extended partition's start for a
// link.
struct Entry {
    std::uint8_t type = 0;
    std::uint64_t first = 0;  // in 512-byte sectors, from the entry's base
    std::uint64_t count = 0;
    bool empty() const { return type == 0 || count == 0; }
};

// `index` is not checked: 0 to 3 stay inside the table. Entry 3 begins at 446 + 48 = 494, with its
// type at 498, first sector at 502 and count at 506, ending at byte 510.
Entry entry_of(std::span<const std::uint8_t> sector, std::size_t index)
{
    const std::size_t at = partition_table + index * partition_entry_bytes;
    return {sector[at + 4], get32(sector, at + 8), get32(sector, at + 12)};
}

// The search for one partition: each numbered partition met, in order, is
// offered to it until it has its answer.
// With `every` as its number, the search is a listing: it keeps every FAT
// partition that is not hidden, each placed or refused, and never has its
// answer before the disk ends.
class PartitionSearch {
public:
    // Below every partition number and below 0, the default choice, so wants_logical can cover
    // both with one comparison.
    static constexpr int every = -1;

    PartitionSearch(int number, std::uint64_t image_bytes) : m_number(number), m_image_bytes(image_bytes) {}

    // `entry`'s first sector counted from `base`. True when the search has
    // its answer (found or refused).
    bool offer(int number, const Entry& entry, std::uint64_t base)
    {
        const Use use = type_use(entry.type);
        const std::string named = "its partition " + std::to_string(number);
        // A listing keeps a partition that placed refuses, error and all, so that the later ones
        // keep their places in the order. False lets the walk go on.
        if (m_number == every) {
            if (!entry.empty() && use == Use::fat)
                m_listed.push_back(placed(number, entry, base));
            return false;
        }
        // Hidden partitions are passed over here, but the first one's number is remembered so that
        // nothing_found can point to it.
        if (m_number == 0) {
            // The default choice: the first FAT partition that is not hidden.
            if (!entry.empty() && use == Use::hidden_fat && m_hidden == 0)
                m_hidden = number;
            // The first FAT partition met settles the default choice even if placed then refuses
            // it; no later one is tried in its stead.
            if (entry.empty() || use != Use::fat)
                return false;
        } else if (number != m_number) {
            return false;
        } else if (entry.empty()) {
            // Must come before the tests of the use: an empty entry has type 0, or a count of 0
            // under any type, and would otherwise be described by that type.
            return refuse("it has no partition " + std::to_string(number));
        } else if (use == Use::extended) {
            return refuse(named + " is an extended partition, not a FAT partition (its logical drives are "
                                  "numbered from 5)");
        } else if (use == Use::other) {
            return refuse(named + " is " + type_name(entry.type) + ", not a FAT partition");
        }
        // Reached by a FAT partition, and by a hidden one when it was asked for by number.
        // `placed` may still put an error in the result.
        m_result = placed(number, entry, base);
        return true;
    }
    // Where a FAT partition lies, or why it cannot be used.
    PartitionResult placed(int number, const Entry& entry, std::uint64_t base) const
    {
        // For a logical drive with first sector 63 in a record at sector 6144, this is sector 6207
        // of the disk, byte 3177984.
        const std::uint64_t first = base + entry.first;
        // A first sector of 0 would put the volume on top of the very record that describes it.
        // The end is computed in 64 bits, where the sum of 32-bit sector numbers times 512 cannot
        // wrap.
        if (entry.first == 0 || (first + entry.count) * 512 > m_image_bytes)
            return {number, 0, 0, "its partition " + std::to_string(number) + " lies outside the image"};
        return {number, first * 512, entry.count * 512, {}};
    }
    // Returns true so that a caller can record the reason and stop the walk in one return
    // statement.
    bool refuse(std::string why)
    {
        m_result.error = std::move(why);
        return true;
    }
    // For a walk that ended without an answer. A search for number 1 to 4 gets its answer from
    // offer as soon as that entry comes up, so the first message here serves numbers past the last
    // logical drive.
    PartitionResult nothing_found()
    {
        if (m_number != 0)
            refuse("it has no partition " + std::to_string(m_number));
        else if (m_hidden != 0)
            refuse("its partition table holds no FAT partition but hidden partition " + std::to_string(m_hidden) +
                   ", which is used only when named");
        else
            refuse("its partition table holds no FAT partition");
        return m_result;
    }
    // True for the default choice, a listing and numbers from 5. For 1 to 4 the chain is left
    // unread, so damage in it cannot spoil access to a primary partition.
    bool wants_logical() const { return m_number <= 0 || m_number > 4; }
    PartitionResult result() const { return m_result; }
    // Moves the list out, so it is to be called once, at the end. Partitions found before a
    // refusal are returned along with its error.
    PartitionList listing() { return {std::move(m_listed), m_result.error}; }

private:
    int m_number;
    std::uint64_t m_image_bytes;
    // 0 means none, since numbers begin at 1.
    int m_hidden = 0;  // the first hidden FAT partition passed over
    PartitionResult m_result;
    std::vector<PartitionResult> m_listed;
};

// Follows the chain of extended boot records of the extended partition
// that begins at sector `start`, offering each logical drive to the search.
// True when the search has its answer.
bool search_logical_drives(PartitionSearch& search, std::uint64_t start, std::uint64_t image_bytes,
                           const SectorReader& read, int& next_number)
{
    const std::string chain = "the chain of logical drives in its extended partition";
    // Holds every record visited, so a link back to the middle of the chain is caught as well as
    // one to its start.
    std::set<std::uint64_t> visited;
    std::array<std::uint8_t, 512> record{};
    // A first record at sector 0 would be the partition table itself, its
    // first entry a second name for primary partition 1.
    if (start == 0)
        return search.refuse(chain + " is broken: its extended partition begins at the partition table");
    // Each pass either returns or moves on to another sector; the set and the limit on its size
    // bound the number of reads.
    for (std::uint64_t at = start;;) {
        const std::string where = " (at sector " + std::to_string(at) + ")";
        // The whole record must fit, hence `at + 1`: in an image of 1024 bytes sector 1 passes and
        // sector 2 does not.
        if ((at + 1) * 512 > image_bytes)
            return search.refuse(chain + " leaves the image" + where);
        if (!visited.insert(at).second)
            return search.refuse(chain + " loops" + where);
        // The current record is already counted, so number 256 is still read and number 257 is
        // refused before its read.
        if (visited.size() > static_cast<std::size_t>(max_logical_drives))
            return search.refuse(chain + " is longer than " + std::to_string(max_logical_drives) + " records");
        if (const int result = read(at * 512, record); result < 0)
            return search.refuse(chain + " cannot be read" + where + ": " + std::strerror(-result));
        if (!signed_sector(record))
            return search.refuse(chain + " is broken: no extended boot record" + where);
        // An empty first entry takes no number, because && stops before next_number++ is reached.
        // The drive is offered before the link is looked at, so a broken rest of the chain does
        // not matter once the search has its answer.
        if (const Entry drive = entry_of(record, 0); !drive.empty() && search.offer(next_number++, drive, at))
            return true;
        const Entry link = entry_of(record, 1);
        // The ordinary end of a chain. False sends search_disk on to the next extended partition,
        // if there is one.
        if (link.empty() || type_use(link.type) != Use::extended)
            return false;
        // Counted from `start`, not from the current record: with the partition at sector 2048, a
        // link of 4096 leads to 6144 from whichever record it stands in. A link of 0 leads back to
        // `start` and is refused as a loop.
        at = start + link.first;
    }
}

}  // namespace

// The tests run in an order that later steps rely on: sizes are proved nonzero before anything is
// divided by them, and the cluster count is known before the kind is chosen. On a refusal the
// layout keeps the fields read so far, so it may be used only when the error is empty.
LayoutResult read_boot_sector(std::span<const std::uint8_t> sector, std::uint64_t room_bytes, std::string_view room)
{
    LayoutResult result;
    VolumeLayout& v = result.layout;
    auto refuse = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    // A volume's boot sector begins with an x86 jump, short (0xEB) or near (0xE9), over its
    // parameter block. The size test stands first because the others index the sector.
    if (sector.size() < 512 || !signed_sector(sector) || (sector[0] != 0xEB && sector[0] != 0xE9))
        return refuse("it holds no FAT volume (no boot sector)");
    v.sector_bytes = get16(sector, 11);
    const std::uint32_t sectors_per_cluster = sector[13];
    v.reserved_sectors = get16(sector, 14);
    v.fat_count = sector[16];
    v.root_entries = get16(sector, 17);
    // Small volumes give the count in the 16-bit field; 0 there means that the 32-bit field holds
    // it. The FAT's size follows the same rule.
    v.total_sectors = get16(sector, 19) != 0 ? get16(sector, 19) : get32(sector, 32);
    v.fat_sectors = get16(sector, 22) != 0 ? get16(sector, 22) : get32(sector, 36);
    // The shape of a parameter block, whatever sizes it gives: a volume's,
    // though perhaps one the installer cannot use.
    result.in_form = power_of_two(v.sector_bytes) && v.sector_bytes >= 128 && v.sector_bytes <= 32768 &&
                     power_of_two(sectors_per_cluster) && v.reserved_sectors != 0 && v.fat_count != 0 &&
                     v.fat_count <= 4 && v.fat_sectors != 0 && v.total_sectors != 0;
    if (v.sector_bytes != 512 && v.sector_bytes != 1024 && v.sector_bytes != 2048 && v.sector_bytes != 4096)
        return refuse("its sector size (" + std::to_string(v.sector_bytes) +
                      " bytes) is not one of 512, 1024, 2048 and 4096");
    if (!power_of_two(sectors_per_cluster))
        return refuse("its boot sector gives no valid cluster size");
    // At most 255 times 4096 by now, so the 32-bit product cannot overflow.
    if (sectors_per_cluster * v.sector_bytes > 65536)
        return refuse("its cluster size (" + std::to_string(sectors_per_cluster * v.sector_bytes) +
                      " bytes) is more than 65536 bytes");
    v.cluster_bytes = sectors_per_cluster * v.sector_bytes;
    if (v.reserved_sectors == 0 || v.fat_count == 0 || v.fat_count > 4 || v.fat_sectors == 0 ||
        v.total_sectors == 0)
        return refuse("its boot sector is damaged");
    // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, 14 sectors of 512.
    // FAT32 has no entries here and gets 0.
    const std::uint64_t root_sectors = (std::uint64_t{v.root_entries} * 32 + v.sector_bytes - 1) / v.sector_bytes;
    const std::uint64_t meta = v.reserved_sectors + std::uint64_t{v.fat_count} * v.fat_sectors + root_sectors;
    // Also keeps the subtraction below from wrapping around.
    if (meta >= v.total_sectors)
        return refuse("its boot sector is damaged (no room for data)");
    if (v.volume_bytes() > room_bytes)
        return refuse("its boot sector describes " + std::to_string(v.volume_bytes()) + " bytes, more than the " +
                      std::to_string(room_bytes) + " bytes of " + std::string(room));
    // Sectors at the end that do not fill a cluster are dropped. A 1.44 MB diskette with 1
    // reserved sector, two FATs of 9 and 14 root sectors has 2880 - 33 = 2847 clusters of one
    // sector, so it is FAT12.
    v.cluster_count = static_cast<std::uint32_t>((v.total_sectors - meta) / sectors_per_cluster);
    if (v.cluster_count == 0)
        return refuse("its boot sector is damaged (no clusters)");
    if (v.cluster_count > fat32_max_clusters)
        return refuse("its boot sector gives " + std::to_string(v.cluster_count) + " clusters, more than the " +
                      std::to_string(fat32_max_clusters) + " that FAT32 can number");
    // FAT32's own fields (no fixed root, the FAT's size in 32 bits) over
    // too few clusters for FAT32: the count decides the kind.
    const bool fat32_fields = v.root_entries == 0 && get16(sector, 22) == 0;
    if (fat32_fields && v.cluster_count < 65525)
        return refuse("it is a FAT32 volume of " + std::to_string(v.cluster_count) +
                      " clusters, fewer than the 65525 that FAT32 needs");
    v.kind = v.cluster_count < 4085 ? FatKind::fat12 : v.cluster_count < 65525 ? FatKind::fat16 : FatKind::fat32;
    const std::uint64_t entry_bits = v.kind == FatKind::fat12 ? 12 : v.kind == FatKind::fat16 ? 16 : 32;
    // A FAT has two entries ahead of those for the data clusters, since these are numbered from 2.
    // For 2847 clusters of FAT12 that is 2849 * 12 = 34188 bits, within the 36864 of a FAT of 9
    // sectors.
    if ((std::uint64_t{v.cluster_count} + 2) * entry_bits > std::uint64_t{v.fat_sectors} * v.sector_bytes * 8)
        return refuse("its FAT is too small for its clusters");
    if (v.kind == FatKind::fat32) {
        // The opposite mismatch to fat32_fields above: enough clusters for FAT32, but fields of
        // the older kinds.
        if (v.root_entries != 0 || get16(sector, 22) != 0)
            return refuse("its boot sector is damaged");
        v.root_cluster = get32(sector, 44);
        if (v.root_cluster < 2 || v.root_cluster > v.last_cluster())
            return refuse("its root directory lies outside the volume");
        // Bit 7 turns mirroring off, and the low four bits then name the FAT in use: 0x81 means
        // FAT 1 alone. With mirroring on those bits are ignored.
        const std::uint16_t flags = get16(sector, 40);
        v.mirrored = (flags & 0x80) == 0;
        v.active_fat = v.mirrored ? 0 : flags & 0x0F;
        if (v.active_fat >= v.fat_count)
            return refuse("its boot sector is damaged");
    } else if (v.root_entries == 0) {
        // FAT12 and FAT16 keep the root directory in a fixed area sized by this field, so 0 leaves
        // no place for it.
        return refuse("its boot sector is damaged (no root directory)");
    }
    return result;
}

bool looks_partitioned(std::span<const std::uint8_t> sector)
{
    if (sector.size() < 512 || !signed_sector(sector))
        return false;
    // The largest possible room switches off the size test, so a volume cut short still counts as
    // a volume here.
    const LayoutResult volume = read_boot_sector(sector, ~std::uint64_t{0});
    // A usable volume decides the matter before the table is looked at, since a volume's own boot
    // code can fill those bytes.
    if (volume.error.empty())
        return false;
    bool any_partition = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t entry = partition_table + i * partition_entry_bytes;
        // The first byte of an entry is its boot flag, 0x00 or 0x80. Anything else shows that
        // these bytes are no partition table.
        if ((sector[entry] & 0x7F) != 0)
            return false;
        any_partition = any_partition || (sector[entry + 4] != 0 && get32(sector, entry + 12) != 0);
    }
    // With four empty entries the parameter block decides: one in form makes this a volume, and
    // without one it is taken for an empty partition table.
    return any_partition || !volume.in_form;
}

std::uint64_t raw_volume_room(std::span<const std::uint8_t> sector, std::uint64_t image_bytes)
{
    const LayoutResult volume = read_boot_sector(sector, ~std::uint64_t{0});
    const std::uint64_t volume_bytes = volume.layout.volume_bytes();
    // The image's size stands unless a usable volume of diskette size claims more than the image
    // has: one of 1474560 bytes in a file of 1000000 gets 1474560. A larger volume cut short keeps
    // the file's size and is then refused by read_boot_sector.
    if (!volume.error.empty() || volume_bytes > largest_diskette_bytes || volume_bytes <= image_bytes)
        return image_bytes;
    return volume_bytes;
}

namespace {

// Offers the disk's partitions to the search in their order, the primary
// ones, then the logical drives if the search wants them; true when the
// search has its answer.
bool search_disk(PartitionSearch& search, std::span<const std::uint8_t> sector, std::uint64_t image_bytes,
                 const SectorReader& read)
{
    // All four entries are tested before any is offered, so a GPT disk is refused wherever its
    // protective entry stands.
    for (std::size_t i = 0; i < 4; ++i)
        if (entry_of(sector, i).type == gpt_protective && entry_of(sector, i).count != 0)
            return search.refuse("it is a GPT disk; only disks with an MBR partition table can be used");
    // Empty entries are offered too, so that asking for one gets its refusal. Their base is 0, the
    // disk's start.
    for (std::size_t i = 0; i < 4; ++i)
        if (search.offer(static_cast<int>(i) + 1, entry_of(sector, i), 0))
            return true;
    if (!search.wants_logical())
        return false;
    // Shared by all extended partitions of the disk: if the first holds drives 5 and 6, the next
    // one's begin at 7.
    int next_number = 5;
    for (std::size_t i = 0; i < 4; ++i) {
        const Entry entry = entry_of(sector, i);
        // A broken chain also returns true, so the extended partitions after it are not visited.
        if (!entry.empty() && type_use(entry.type) == Use::extended &&
            search_logical_drives(search, entry.first, image_bytes, read, next_number))
            return true;
    }
    return false;
}

}  // namespace

// `sector` must hold at least 512 bytes; its size is not tested on this path.
PartitionResult find_partition(std::span<const std::uint8_t> sector, int number, std::uint64_t image_bytes,
                               const SectorReader& read)
{
    PartitionSearch search(number, image_bytes);
    return search_disk(search, sector, image_bytes, read) ? search.result() : search.nothing_found();
}

PartitionList dos_partitions(std::span<const std::uint8_t> sector, std::uint64_t image_bytes,
                             const SectorReader& read)
{
    PartitionSearch search(PartitionSearch::every, image_bytes);
    // The return value is not needed: a listing stops early only on a refusal, whose text
    // listing() hands over, and otherwise the error stays empty.
    search_disk(search, sector, image_bytes, read);
    return search.listing();
}

}  // namespace zuz::platform::image
