// A volume stays inside its bytes: a boot sector that claims more than its
// partition or image is refused, FAT32 volumes with more clusters than 28
// bits number are refused, FSInfo hints outside the volume are passed over,
// and whatever the layout says, nothing outside the volume's bytes is read
// or written. Images are made by sfdisk and mkfs.fat, their files put and
// read back by mtools, their volumes checked by fsck.fat -n.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/host/host_file_system.h"
#include "platform/image/bytes.h"
#include "platform/image/fat_table.h"
#include "platform/image/image_file.h"
#include "platform/image/image_volume.h"
#include "image_test_files.h"
#include "support/fat_tools.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FatSize;
using testing::TestMachine;

constexpr std::uint64_t mib = 1024 * 1024;

std::string file_bytes(const std::string& path, std::uint64_t offset = 0, std::uint64_t count = ~std::uint64_t{0})
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes;
    char buffer[65536];
    while (count > 0) {
        in.read(buffer, static_cast<std::streamsize>(std::min<std::uint64_t>(count, sizeof buffer)));
        if (in.gcount() <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        count -= static_cast<std::uint64_t>(in.gcount());
    }
    return bytes;
}

void patch32(const std::string& path, std::uint64_t offset, std::uint32_t value)
{
    std::uint8_t bytes[4];
    image::put32(bytes, 0, value);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes), 4);
}

std::uint32_t read32(const std::string& path, std::uint64_t offset)
{
    const std::string bytes = file_bytes(path, offset, 4);
    return bytes.size() == 4 ? image::get32(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 4), 0) : 0;
}

// A disk of two partitions, each with a FAT volume of its own, the first
// one's boot sector describing `first_volume_mib`, the second holding a
// user's file.
struct TwoPartitions {
    std::string image;
    std::uint64_t first_at = 1 * mib;
    std::uint64_t second_at = 0;
    std::string second_tool;  // the second volume, for mtools
    std::string letter;       // the user's file there, LETTER.TXT
};

TwoPartitions make_two_partitions(const TestMachine& t, std::uint64_t first_mib, std::uint64_t first_volume_mib,
                                  std::uint64_t second_mib, const char* fat)
{
    TwoPartitions disk;
    disk.image = t.temp_root + "/c.img";
    disk.second_at = disk.first_at + first_mib * mib;
    const std::uint64_t image_mib = std::max(1 + first_volume_mib, 1 + first_mib + second_mib);
    std::ofstream(disk.image).close();
    std::filesystem::resize_file(disk.image, image_mib * mib);
    const std::string table = t.temp_root + "/table";
    std::ofstream(table) << "label: dos\nstart=2048, size=" << first_mib * 2048 << ", type=6\nstart="
                         << disk.second_at / 512 << ", size=" << second_mib * 2048 << ", type=6\n";
    const testing::ToolResult partitioned = testing::run_tool(
        {"sh", "-c", "sfdisk --no-reread --no-tell-kernel -q '" + disk.image + "' < '" + table + "'"});
    EXPECT_EQ(partitioned.status, 0) << partitioned.output;
    for (const auto& [at, size] : {std::pair{disk.first_at, first_volume_mib}, std::pair{disk.second_at, second_mib}}) {
        const testing::ToolResult made = testing::run_tool(
            {"mkfs.fat", "-F", fat, "--offset", std::to_string(at / 512), disk.image, std::to_string(size * 1024)});
        EXPECT_EQ(made.status, 0) << made.output;
    }
    disk.second_tool = disk.image + "@@" + std::to_string(disk.second_at);
    disk.letter = patterned(50000, 'u');
    testing::put_file(disk.second_tool, "::LETTER.TXT", disk.letter);
    return disk;
}

TEST(ImageBounds, a_volume_larger_than_its_partition_is_refused_and_the_next_partition_kept)
{
    TestMachine t;
    // Partition 1 of 16 MiB whose boot sector describes 40 MiB, over
    // partition 2 and its own volume.
    const TwoPartitions disk = make_two_partitions(t, 16, 40, 16, "16");
    const std::string& image = disk.image;
    const std::string before = file_bytes(image);

    Dos& dos = t.machine.dos;
    for (const int partition : {1, 0}) {
        const char drive = partition == 1 ? 'D' : 'E';
        const std::string refused = dos.mount_image(drive, image, partition, DriveKind::fixed);
        EXPECT_EQ(refused, "its boot sector describes 41943040 bytes, more than the 16777216 bytes of partition 1");
        if (!refused.empty())
            continue;
        // Accepted, the volume's new clusters would lie in partition 2.
        const std::string root = std::string(1, drive) + ":\\";
        write_file(dos, root + "FILL.DAT", std::string(15 * mib + mib / 2, 'f'));
        dos.make_directory(root + "CP10");
        write_file(dos, root + "CP10\\ZUZ.SYS", patterned(2 * mib, 'z'));
    }
    EXPECT_EQ(mtype(disk.second_tool, "::LETTER.TXT"), disk.letter);
    EXPECT_EQ(testing::check_volume(image, testing::Lost::refused, disk.second_at), "");
    EXPECT_TRUE(file_bytes(image) == before) << "nothing is written";

    // The second partition, which fits its volume, is used.
    ASSERT_EQ(dos.mount_image('F', image, 2, DriveKind::fixed), "");
    ASSERT_EQ(write_file(dos, "F:\\NOTE.TXT", "note"), DosError::none);
    EXPECT_EQ(mtype(disk.second_tool, "::NOTE.TXT"), "note");
    EXPECT_EQ(mtype(disk.second_tool, "::LETTER.TXT"), disk.letter);
    EXPECT_EQ(testing::check_volume(image, testing::Lost::refused, disk.second_at), "");
}

// (A diskette's volume cut short is an archive's image: see CutDiskette.)
TEST(ImageBounds, a_raw_image_shorter_than_its_volume_is_refused_naming_both_sizes)
{
    TestMachine t;
    const std::string image = t.temp_root + "/d.img";
    testing::make_image(image, FatSize::fat16);
    std::filesystem::resize_file(image, 16 << 20);
    EXPECT_EQ(t.machine.dos.mount_image('D', image, 0, DriveKind::fixed),
              "its boot sector describes 33554432 bytes, more than the 16777216 bytes of the image");
}

// Below the layout check: a volume whose data area a fault placed 16 KiB
// too late (so that its last clusters would lie in the next partition)
// still writes nothing outside its own bytes.
TEST(ImageBounds, nothing_is_written_outside_the_volume_whatever_its_layout_says)
{
    TestMachine t;
    const TwoPartitions disk = make_two_partitions(t, 2, 2, 2, "12");
    const std::string& image = disk.image;
    const std::string before = file_bytes(image, disk.second_at);

    PosixFileSystem posix;
    image::OpenedImage opened = image::open_image(posix, image, 1);
    ASSERT_EQ(opened.error, "");
    image::VolumeLayout misplaced = opened.layout;
    misplaced.root_entries += 16 * 1024 / 32;
    auto partition = std::make_unique<image::Slice>(
        std::make_unique<image::ImageFile>(posix, opened.image_fd, std::filesystem::file_size(image)),
        opened.volume_offset, misplaced.volume_bytes());
    image::FatVolume volume(std::move(partition), misplaced, image::WriteAccess::read_write, 1);
    image::FatVolume::File file;
    ASSERT_EQ(volume.stage(false, file), 0);
    // As much as the volume has free, in pieces.
    const std::string piece(misplaced.cluster_bytes * 16, 'x');
    ssize_t written = 0;
    for (std::uint64_t left = std::uint64_t{misplaced.cluster_count} * misplaced.cluster_bytes;
         left >= piece.size() && written >= 0; left -= piece.size())
        written = volume.write(file, piece.data(), piece.size());
    EXPECT_EQ(written, -EIO);
    volume.drop(file);
    posix.close(opened.image_fd);

    EXPECT_TRUE(file_bytes(image, disk.second_at) == before) << "nothing is written past the volume";
    EXPECT_EQ(mtype(disk.second_tool, "::LETTER.TXT"), disk.letter);
    EXPECT_EQ(testing::check_volume(image, testing::Lost::refused, disk.second_at), "");
}

// A small file of given bytes, open as a block device.
struct ScratchFile {
    explicit ScratchFile(std::string_view initial) : fd(open(initial)), file(posix, fd, initial.size()) {}
    ~ScratchFile() { posix.close(fd); }
    int open(std::string_view initial)
    {
        std::ofstream(path, std::ios::binary) << initial;
        return posix.open_at(AT_FDCWD, path, O_RDWR, 0);
    }
    std::string bytes() const { return file_bytes(path); }

    TestMachine t;
    std::string path = t.temp_root + "/scratch.img";
    PosixFileSystem posix;
    int fd;
    image::ImageFile file;
};

TEST(ImageBounds, reads_and_writes_reach_only_the_slice_of_the_image)
{
    ScratchFile scratch(std::string(4096, 'o'));
    image::Slice file(std::make_unique<image::ImageFile>(scratch.posix, scratch.fd, 4096), 1024, 2048);
    // Offsets in the image; the slice counts from its own start, so one
    // before it reaches the slice as a wrapped-round offset far past its end.
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        bool inside;
    };
    const Case cases[] = {
        {1024, 2048, true}, {1024, 0, true},   {3071, 1, true},     {3072, 0, true},
        {1023, 1, false},   {1023, 2, false},  {3071, 2, false},    {3072, 1, false},
        {0, 4096, false},   {~std::uint64_t{0} - 1, 4, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> read(c.size);
        EXPECT_EQ(file.read_at(c.offset - 1024, read), c.inside ? 0 : -EIO) << c.offset << "+" << c.size;
        const std::vector<std::uint8_t> written(c.size, 'n');
        EXPECT_EQ(file.write_at(c.offset - 1024, written), c.inside ? 0 : -EIO) << c.offset << "+" << c.size;
    }
    EXPECT_EQ(scratch.bytes(), std::string(1024, 'o') + std::string(2048, 'n') + std::string(1024, 'o'));
}

// The image file's own bound is its size when opened, and a slice that
// would reach past it holds nothing.
TEST(ImageBounds, an_image_file_and_its_slices_end_where_the_file_ended)
{
    ScratchFile scratch(std::string(4096, 'o'));
    image::ImageFile& file = scratch.file;
    const std::vector<std::uint8_t> two(2, 'n');
    EXPECT_EQ(file.write_at(4095, two), -EIO);
    EXPECT_EQ(file.write_at(4094, two), 0);
    image::Slice past(std::make_unique<image::ImageFile>(scratch.posix, scratch.fd, 4096), 3072, 2048);
    EXPECT_EQ(past.size(), 0u);
    EXPECT_EQ(past.write_at(0, two), -EIO);
    EXPECT_EQ(scratch.bytes(), std::string(4094, 'o') + "nn");
}

// A FAT32 volume of mkfs.fat whose boot sector is made to give `clusters`
// one-sector clusters, over a sparse image file of the size it describes.
void describe_clusters(const std::string& image, std::uint32_t clusters)
{
    const std::uint32_t fat_sectors = static_cast<std::uint32_t>((std::uint64_t{clusters} + 2) * 4 / 512 + 1);
    const std::uint32_t total = 32 + 2 * fat_sectors + clusters;
    patch32(image, 32, total);
    patch32(image, 36, fat_sectors);
    std::filesystem::resize_file(image, std::uint64_t{total} * 512);
}

TEST(ImageBounds, a_fat32_volume_with_more_clusters_than_28_bits_number_is_refused)
{
    TestMachine t;
    const std::string image = t.temp_root + "/big.img";
    testing::make_image(image, FatSize::fat32);
    testing::put_file(image, "::OLD.TXT", patterned(3000, 'o'));
    describe_clusters(image, 274661344);
    // A hint of the next free cluster beyond 28 bits: a chain entry naming
    // it would be stored as cluster 5.
    const std::uint64_t info = std::uint64_t{read32(image, 48) & 0xFFFF} * 512;
    patch32(image, info + 0x1EC, 0x10000005);
    const std::string before = file_bytes(image, 0, 4 * mib);

    Dos& dos = t.machine.dos;
    const std::string refused = dos.mount_image('D', image, 0, DriveKind::fixed);
    EXPECT_EQ(refused, "its boot sector gives 274661344 clusters, more than the 268435443 that FAT32 can number");
    if (refused.empty())
        write_file(dos, "D:\\NEW.TXT", patterned(2000, 'n'));
    EXPECT_TRUE(file_bytes(image, 0, 4 * mib) == before) << "nothing is written";
}

TEST(ImageBounds, fsinfo_hints_outside_the_volume_are_passed_over_and_marked_unknown)
{
    // Free counts and next-free hints that no volume of this size can have.
    const std::pair<std::uint32_t, std::uint32_t> hints[] = {
        {0x7FFFFFFF, 0x10000005}, {0xFFFFFFF0, 0}, {1000000, 1}, {5, 81000}, {0xFFFFFFFF, 0x0FFFFFF8},
    };
    for (const auto& [free_count, next_free] : hints) {
        TestMachine t;
        const std::string image = t.temp_root + "/d.img";
        testing::make_image(image, FatSize::fat32);
        const std::string old_bytes = patterned(3000, 'o');
        testing::put_file(image, "::OLD.TXT", old_bytes);
        const std::uint64_t info = std::uint64_t{read32(image, 48) & 0xFFFF} * 512;
        patch32(image, info + 0x1E8, free_count);
        patch32(image, info + 0x1EC, next_free);

        Dos& dos = t.machine.dos;
        ASSERT_EQ(dos.mount_image('D', image, 0, DriveKind::fixed), "");
        const std::string new_bytes = patterned(5000, 'n');
        ASSERT_EQ(write_file(dos, "D:\\NEW.TXT", new_bytes), DosError::none) << next_free;
        EXPECT_EQ(mtype(image, "::NEW.TXT"), new_bytes) << next_free;
        EXPECT_EQ(read32(image, info + 0x1E8), 0xFFFFFFFFu) << next_free;
        EXPECT_EQ(read32(image, info + 0x1EC), 0xFFFFFFFFu) << next_free;
        EXPECT_EQ(testing::check_volume(image), "") << next_free;
        // Deleting the new file frees its clusters only.
        ASSERT_EQ(dos.remove_file("D:\\NEW.TXT"), DosError::none);
        EXPECT_EQ(mtype(image, "::OLD.TXT"), old_bytes) << next_free;
        EXPECT_EQ(testing::check_volume(image), "") << next_free;
    }
}

// The table itself stores no cluster number that is not one of the
// volume's, whatever layout it is given: a FAT32 entry keeps 28 bits.
TEST(ImageBounds, the_table_stores_only_cluster_numbers_of_the_volume)
{
    ScratchFile scratch(std::string(8192, '\0'));
    image::VolumeLayout layout;
    layout.kind = image::FatKind::fat32;
    layout.reserved_sectors = 1;
    layout.fat_count = 1;
    layout.fat_sectors = 8;
    layout.cluster_count = 0x10000010;  // more than the format allows
    image::FatTable table(scratch.file, layout);
    EXPECT_EQ(table.set_next(3, 4), 0);
    EXPECT_EQ(table.set_end(4), 0);
    EXPECT_EQ(table.set_next(5, 0x10000005), -EIO);
    EXPECT_EQ(table.set_next(5, 0x0FFFFFF7), -EIO);
    EXPECT_EQ(table.set_next(5, 1), -EIO);
    EXPECT_EQ(table.set_free(1), -EIO);
    EXPECT_EQ(table.set_next(0x0FFFFFF8, 3), -EIO);
    ASSERT_EQ(table.flush(), 0);
    std::string expected(8192, '\0');
    expected[512 + 12] = 4;
    for (int i = 0; i < 3; ++i)
        expected[512 + 16 + i] = static_cast<char>(0xFF);
    expected[512 + 19] = 0x0F;
    EXPECT_TRUE(scratch.bytes() == expected);
}

}  // namespace
}  // namespace zuz::platform
