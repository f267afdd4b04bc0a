/*
 * Converts between the raw fields of a 32-byte directory entry and the names, cluster numbers,
 * sizes and times that callers work with. EntryView reads the same offsets that the setters write,
 * and make_entry builds on those setters, so an offset has to change on both sides at once. Times
 * travel as one 32-bit stamp, date above time, which the last functions translate to and from host
 * time.
 */
#include "platform/image/directory_entry.h"

#include <algorithm>
#include <ctime>

#include "platform/image/bytes.h"

namespace zuz::platform::image {

std::string display_name(const ShortName& name)
{
    std::string base(name.begin(), name.begin() + 8);
    std::string extension(name.begin() + 8, name.end());
    if (!base.empty() && static_cast<std::uint8_t>(base[0]) == 0x05)
        base[0] = static_cast<char>(free_mark);
    // For a part that is all spaces the search gives npos, and npos + 1 is 0, so the whole part is
    // erased.
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

std::optional<ShortName> stored_name(std::string_view name)
{
    constexpr std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    // The dot is not in the allowed set, so a name with one fails the first test and must pass the
    // second: exactly one dot, and nothing else outside the set. ".." fails here; "." passes and
    // is refused below for its empty base.
    if (name.find_first_not_of(allowed) != std::string_view::npos &&
        (std::count(name.begin(), name.end(), '.') != 1 ||
         std::string(name).erase(name.find('.'), 1).find_first_not_of(allowed) != std::string::npos))
        return std::nullopt;
    ShortName stored;
    stored.fill(' ');
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // A dot must be followed by an extension: "README" is taken, "README." is not.
    if (base.empty() || base.size() > 8 || extension.size() > 3 || (dot != std::string_view::npos && extension.empty()))
        return std::nullopt;
    std::copy(base.begin(), base.end(), stored.begin());
    std::copy(extension.begin(), extension.end(), stored.begin() + 8);
    if (stored[0] == free_mark)
        stored[0] = 0x05;
    return stored;
}

std::uint8_t name_checksum(const ShortName& name)
{
    std::uint8_t sum = 0;
    // Each step rotates the sum right by one bit and adds the next byte, modulo 256, so the order
    // of the bytes counts: after 'A' the sum is 0x41, which rotates to 0xA0, and adding 'B' gives
    // 0xE2.
    for (const std::uint8_t c : name)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
    return sum;
}

ShortName EntryView::name() const
{
    ShortName name;
    std::copy_n(bytes.begin(), name.size(), name.begin());
    return name;
}

// The two halves lie apart: 1 at byte 20 and 2 at byte 26 make cluster 0x00010002.
std::uint32_t EntryView::first_cluster() const
{
    return (std::uint32_t{get16(bytes, 20)} << 16) | get16(bytes, 26);
}

std::uint32_t EntryView::size() const { return get32(bytes, 28); }

// With the year in the top bits and the seconds in the lowest, a later stamp is also the larger
// number.
std::uint32_t EntryView::stamp() const { return std::uint32_t{get16(bytes, 24)} << 16 | get16(bytes, 22); }

std::array<std::uint8_t, entry_bytes> make_entry(const ShortName& name, std::uint8_t attributes,
                                                 std::uint32_t first_cluster, std::uint32_t size,
                                                 std::uint32_t stamp)
{
    // Bytes not set below, 12 and 13 among them, stay zero.
    std::array<std::uint8_t, entry_bytes> entry{};
    std::copy(name.begin(), name.end(), entry.begin());
    entry[11] = attributes;
    put16(entry, 14, static_cast<std::uint16_t>(stamp));        // created
    put16(entry, 16, static_cast<std::uint16_t>(stamp >> 16));
    put16(entry, 18, static_cast<std::uint16_t>(stamp >> 16));  // last access
    set_stamp(entry, stamp);
    set_first_cluster(entry, first_cluster);
    set_size(entry, size);
    return entry;
}

void set_first_cluster(std::span<std::uint8_t> entry, std::uint32_t cluster)
{
    put16(entry, 20, static_cast<std::uint16_t>(cluster >> 16));
    put16(entry, 26, static_cast<std::uint16_t>(cluster));
}

void set_size(std::span<std::uint8_t> entry, std::uint32_t size) { put32(entry, 28, size); }

void set_stamp(std::span<std::uint8_t> entry, std::uint32_t stamp)
{
    put16(entry, 22, static_cast<std::uint16_t>(stamp));
    put16(entry, 24, static_cast<std::uint16_t>(stamp >> 16));
}

std::uint32_t dos_stamp_now() { return stamp_of_host_time(timespec{std::time(nullptr), 0}); }

timespec host_time_of_stamp(std::uint32_t stamp)
{
    // tm counts years from 1900 and months from 0. mktime normalizes fields out of range, so a
    // stamp of 0 (month 0, day 0) comes out as 30 November 1979.
    std::tm local{};
    local.tm_year = static_cast<int>(stamp >> 25) + 80;
    local.tm_mon = static_cast<int>((stamp >> 21) & 0xF) - 1;
    local.tm_mday = static_cast<int>((stamp >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((stamp >> 11) & 0x1F);
    local.tm_min = static_cast<int>((stamp >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(stamp & 0x1F) * 2;
    // Lets mktime decide whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    return timespec{seconds == -1 ? 0 : seconds, 0};
}

std::uint32_t stamp_of_host_time(const timespec& host_time)
{
    const std::time_t seconds = host_time.tv_sec;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80)
        return (1u << 5 | 1u) << 16;  // 1 January 1980
    // The year has seven bits, so 2107 is the last; the time part is 23:59:58, as 29 stands for 58
    // seconds.
    if (local.tm_year > 80 + 127)
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    // 15 March 2024, 10:30:44 gives the date 44 << 9 | 3 << 5 | 15 = 0x586F and the time 10 << 11
    // | 30 << 5 | 22 = 0x53D6.
    const auto date = static_cast<std::uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                                 local.tm_mday);
    const auto time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return date << 16 | time;
}

}  // namespace zuz::platform::image
