// Damaged FAT volumes. The input describes a sparse image file: its size in
// 512-byte sectors (4 bytes, little-endian), the partition to mount (one
// byte: 0 for a raw volume or the first FAT partition, else 1 to 4 a primary
// partition, 5 to 7 a logical drive), then
// pieces of its bytes, each a first sector (4 bytes), a byte count (2
// bytes) and those bytes; the rest of the image is zeros, held by no memory,
// so that a piece of a boot sector can describe a volume of gigabytes.
// fuzz/make-fat-volume-seeds writes such inputs from images of the FAT
// tools.
//
// Whatever the input, mounting it either refuses it with a reason or gives
// a drive on which listing, reading, writing, replacing (within a
// directory and across directories), making a directory and removing all
// return; the image file never grows (but a diskette image cut short, up to
// its volume's size); no byte outside the mounted volume (and its partition)
// changes; and a file that the drive says it wrote
// reads back as written.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_file_system.h"
#include "platform/image/image_volume.h"
#include "platform/image/layout.h"
#include "platform/pc/screen.h"
#include "support/check.h"
#include "support/sandbox.h"

namespace {

using zuz::fuzz::check;
using zuz::platform::Dos;
using zuz::platform::DosError;
using zuz::platform::FileMode;

constexpr std::uint64_t sector_bytes = 512;

std::uint32_t little_endian(const std::uint8_t* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

struct Piece {
    std::uint64_t offset;
    std::string_view bytes;
};

struct ImageInput {
    std::uint64_t image_bytes = 0;
    int partition = 0;
    std::vector<Piece> pieces;  // those past the image's end cut off
};

ImageInput read_input(const std::uint8_t* data, std::size_t size)
{
    ImageInput input;
    if (size < 5)
        return input;
    input.image_bytes = std::uint64_t{little_endian(data, 4)} * sector_bytes;
    input.partition = data[4] % 8;
    std::size_t at = 5;
    while (at + 6 <= size) {
        const std::uint64_t offset = std::uint64_t{little_endian(data + at, 4)} * sector_bytes;
        std::size_t count = little_endian(data + at + 4, 2);
        at += 6;
        count = std::min(count, size - at);
        if (offset < input.image_bytes) {
            const auto fits = static_cast<std::size_t>(std::min<std::uint64_t>(count, input.image_bytes - offset));
            input.pieces.push_back({offset, std::string_view(reinterpret_cast<const char*>(data + at), fits)});
        }
        at += count;
    }
    return input;
}

// What the image holds at [offset, offset + count) as the input made it.
std::string made_bytes(const ImageInput& input, std::uint64_t offset, std::size_t count)
{
    std::string bytes(count, '\0');
    for (const Piece& piece : input.pieces) {
        const std::uint64_t begin = std::max(offset, piece.offset);
        const std::uint64_t end = std::min(offset + count, piece.offset + piece.bytes.size());
        if (begin < end)
            bytes.replace(begin - offset, end - begin, piece.bytes.substr(begin - piece.offset, end - begin));
    }
    return bytes;
}

// Every byte of the image outside [begin, end) that is stored (the holes of
// a sparse file read as zeros, as the input made them) is as the input made
// it. A stretch of data longer than any input's pieces could make means a
// file system that shows no holes; it is left unchecked.
void check_outside(const ImageInput& input, const std::string& path, std::uint64_t begin, std::uint64_t end)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    check(fd >= 0, "the image can be opened again");
    const auto check_stored = [&](std::uint64_t from, std::uint64_t to) {
        if (from >= to)
            return;
        std::string stored(static_cast<std::size_t>(to - from), '\0');
        check(::pread(fd, stored.data(), stored.size(), static_cast<off_t>(from)) ==
                  static_cast<ssize_t>(stored.size()),
              "the image can be read again");
        const std::string made = made_bytes(input, from, stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            check(stored[i] == made[i], "no byte outside the volume changes", std::to_string(from + i));
    };
    constexpr std::uint64_t longest = 64 << 20;
    off_t at = 0;
    while (static_cast<std::uint64_t>(at) < input.image_bytes) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0)
            break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole <= data)
            break;
        const auto from = static_cast<std::uint64_t>(data);
        const auto to = static_cast<std::uint64_t>(hole);
        if (to - from <= longest) {
            check_stored(from, std::min(to, begin));
            check_stored(std::max(from, end), to);
        }
        at = hole;
    }
    ::close(fd);
}

std::string read_all(Dos& dos, const std::string& path, DosError& error)
{
    zuz::platform::OpenResult opened = dos.open(path, FileMode::read_binary);
    error = opened.error;
    std::string bytes;
    if (!opened.ok())
        return bytes;
    char buffer[4096];
    for (;;) {
        const auto got = opened.file.read(buffer, sizeof buffer);
        if (got.error != DosError::none || got.count == 0) {
            error = got.error;
            break;
        }
        bytes.append(buffer, got.count);
    }
    if (const DosError closed = opened.file.close(); error == DosError::none)
        error = closed;
    return bytes;
}

DosError write_all(Dos& dos, const std::string& path, std::string_view bytes)
{
    zuz::platform::OpenResult opened = dos.open(path, FileMode::write_binary);
    if (!opened.ok())
        return opened.error;
    opened.file.write(bytes);
    return opened.file.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static zuz::fuzz::Sandbox sandbox;
    const ImageInput input = read_input(data, size);
    const std::string path = sandbox.path("disk.img");
    sandbox.write("disk.img", "");
    std::filesystem::resize_file(path, input.image_bytes);
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        check(fd >= 0, "the image can be made");
        for (const Piece& piece : input.pieces)
            check(::pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)) ==
                      static_cast<ssize_t>(piece.bytes.size()),
                  "the image can be made");
        ::close(fd);
    }

    // Where the volume lies, as the mount will find it, and never past the
    // end of its partition.
    namespace image = zuz::platform::image;
    zuz::platform::PosixFileSystem host;
    std::uint64_t volume_begin = 0;
    std::uint64_t volume_end = 0;
    {
        image::OpenedImage opened = image::open_image(host, path, input.partition);
        if (!opened.error.empty())
            return 0;
        volume_begin = opened.volume_offset;
        volume_end = volume_begin + opened.layout.volume_bytes();
        host.close(opened.image_fd);
        const std::string first = made_bytes(input, 0, 512);
        const std::span sector(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
        if (image::looks_partitioned(sector)) {
            const image::PartitionResult partition = image::find_partition(
                sector, input.partition, input.image_bytes, [&](std::uint64_t offset, std::span<std::uint8_t> bytes) {
                    const std::string made = made_bytes(input, offset, bytes.size());
                    std::copy(made.begin(), made.end(), bytes.begin());
                    return 0;
                });
            check(partition.error.empty() && partition.offset == volume_begin, "the volume is its partition's");
            volume_end = std::min(volume_end, partition.offset + partition.bytes);
        }
    }

    zuz::platform::Screen screen;
    Dos dos(screen, host);
    const std::string refused = dos.mount_image('A', path, input.partition, zuz::platform::DriveKind::fixed);
    check(refused.empty(), "a volume that opens is mounted", refused);

    // What the root holds, by the names DOS reaches it by.
    std::vector<std::string> names;
    for (const std::string probe : {"CONFIG.SYS", "AUTOEXEC.BAT", "SUB", "SUB\\INNER.TXT", "ALONGF~1.TXT"}) {
        DosError error = DosError::none;
        read_all(dos, "A:\\" + probe, error);
        if (error == DosError::none)
            names.push_back(probe);
    }
    dos.make_directory("A:\\NEWDIR");
    dos.change_directory("A:\\SUB");
    const std::string written(3000, 'w');
    if (write_all(dos, "A:\\NEWDIR\\FUZZ.NEW", written) == DosError::none) {
        DosError error = DosError::none;
        const std::string back = read_all(dos, "A:\\NEWDIR\\FUZZ.NEW", error);
        check(error != DosError::none || back == written, "a file written reads back as written");
    }
    write_all(dos, "A:\\CONFIG.SYS", "FILES=20\r\n");
    dos.replace_file("A:\\AUTOEXEC.BAT", "A:\\SUB\\INNER.TXT");
    dos.replace_file("A:\\CONFIG.SYS", "A:\\NEWDIR\\MOVED.SYS");
    for (const std::string& name : names)
        dos.remove_file("A:\\" + name);
    const std::uint64_t grown = std::filesystem::file_size(path);
    check(grown == input.image_bytes || (grown > input.image_bytes && grown <= volume_end && volume_begin == 0 &&
                                         volume_end <= image::largest_diskette_bytes),
          "the image file never grows, but a diskette image cut short within its volume");
    check_outside(input, path, volume_begin, volume_end);
    return 0;
}
