// Directory entries: 32 bytes each, in a directory's clusters (or, on
// FAT12 and FAT16, the fixed root directory). A short entry holds the 8.3
// name (space padded, upper case), the attributes, the first cluster and
// the size; a first byte 0xE5 marks a free entry and 0x00 the end of the
// used ones. Long-name entries (attribute 0x0F) that other systems write
// stand just before the short entry they belong to, which they name by a
// checksum of its 11 name bytes; they are kept with it and removed with it.
#pragma once

#include <array>
#include <ctime>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuz::platform::image {

inline constexpr std::size_t entry_bytes = 32;

namespace attribute {
inline constexpr std::uint8_t read_only = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume_label = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
inline constexpr std::uint8_t long_name = 0x0F;
}  // namespace attribute

inline constexpr std::uint8_t free_mark = 0xE5;

using ShortName = std::array<std::uint8_t, 11>;

// "NAME.EXT" as DOS shows a stored name; the first byte 0x05 stands for 0xE5.
std::string display_name(const ShortName& name);
// The stored form of a DOS name ("CONFIG.SYS"); nothing for a name that is
// not 8.3 in upper case, "." and ".." included.
std::optional<ShortName> stored_name(std::string_view name);
// The checksum that long-name entries carry of their short entry's name.
std::uint8_t name_checksum(const ShortName& name);

struct EntryView {
    std::span<const std::uint8_t> bytes;

    std::uint8_t first() const { return bytes[0]; }
    std::uint8_t attributes() const { return bytes[11]; }
    bool end() const { return bytes[0] == 0; }
    bool free() const { return bytes[0] == free_mark; }
    bool long_name() const { return (attributes() & 0x3F) == attribute::long_name; }
    bool label() const { return !long_name() && (attributes() & attribute::volume_label) != 0; }
    bool directory() const { return (attributes() & attribute::directory) != 0; }
    ShortName name() const;
    std::uint32_t first_cluster() const;
    std::uint32_t size() const;
    // The date and time of its last write, as set_stamp stores them.
    std::uint32_t stamp() const;
    // Long-name entries: the order byte and the checksum.
    std::uint8_t order() const { return bytes[0]; }
    std::uint8_t checksum() const { return bytes[13]; }
};

// A new short entry, stamped with the date and time `stamp` (DOS format:
// date in the high 16 bits, time in the low).
std::array<std::uint8_t, entry_bytes> make_entry(const ShortName& name, std::uint8_t attributes,
                                                 std::uint32_t first_cluster, std::uint32_t size,
                                                 std::uint32_t stamp);
void set_first_cluster(std::span<std::uint8_t> entry, std::uint32_t cluster);
void set_size(std::span<std::uint8_t> entry, std::uint32_t size);
void set_stamp(std::span<std::uint8_t> entry, std::uint32_t stamp);

// The host's local time now as a DOS date and time.
std::uint32_t dos_stamp_now();
// A DOS date and time as the host's time, read as local time, and back (to
// the two seconds a DOS time can tell; 1980 to 2107, anything outside taken
// to the nearest end).
timespec host_time_of_stamp(std::uint32_t stamp);
std::uint32_t stamp_of_host_time(const timespec& time);

}  // namespace zuz::platform::image
