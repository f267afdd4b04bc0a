// The disks that DOS machines keep beyond one primary partition: logical
// drives in an extended partition, hidden FAT partitions, GPT disks (refused),
// raw volumes refused for what their boot sector gives, and diskette images
// whose unused tail was cut off. Disks are made by sfdisk and mkfs.fat,
// their files put and read back by mtools (at each partition's offset), their
// volumes checked by fsck.fat -n.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image_test_files.h"
#include "platform/dos/dos.h"
#include "platform/image/bytes.h"
#include "support/fat_tools.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FatSize;
using testing::TestMachine;

std::string file_bytes(const std::string& path)
{
    std::stringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    return read.str();
}

void must_run(const std::vector<std::string>& words)
{
    const testing::ToolResult result = testing::run_tool(words);
    ASSERT_EQ(result.status, 0) << words.front() << ": " << result.output;
}

void partition_disk(const std::string& image, std::uint64_t mib, const std::string& table)
{
    std::ofstream(image).close();
    std::filesystem::resize_file(image, mib << 20);
    const std::string script = image + ".table";
    std::ofstream(script) << table;
    must_run({"sh", "-c", "sfdisk --no-reread --no-tell-kernel -q '" + image + "' < '" + script + "'"});
}

// The mtools name of the volume at `sector`.
std::string at_sector(const std::string& image, std::uint64_t sector)
{
    return image + "@@" + std::to_string(sector * 512);
}

// A DOS hard disk as its FDISK leaves one: C: a primary FAT16 partition, and
// in an extended partition D: (logical drive 5, FAT16) and a hidden FAT32
// logical drive 6; each volume holds a file of its own.
struct DosDisk {
    std::string image;
    static constexpr std::uint64_t c_at = 2048;
    static constexpr std::uint64_t d_at = 20480;
    static constexpr std::uint64_t hidden_at = 38912;
};

DosDisk make_dos_disk(const TestMachine& t)
{
    DosDisk disk{t.temp_root + "/hd.img"};
    partition_disk(disk.image, 64,
                   "label: dos\nstart=2048, size=16384, type=6\nstart=18432, type=5\n"
                   "start=20480, size=16384, type=6\nstart=38912, size=81920, type=1c\n");
    for (const auto& [at, kib, fat] : {std::tuple{DosDisk::c_at, 8192, "16"}, std::tuple{DosDisk::d_at, 8192, "16"},
                                       std::tuple{DosDisk::hidden_at, 40960, "32"}})
        must_run({"mkfs.fat", "-F", fat, "-s", "1", "--offset", std::to_string(at), disk.image, std::to_string(kib)});
    testing::put_file(at_sector(disk.image, DosDisk::c_at), "::ON_C.TXT", "primary");
    testing::put_file(at_sector(disk.image, DosDisk::d_at), "::ON_D.TXT", "logical");
    testing::put_file(at_sector(disk.image, DosDisk::hidden_at), "::HIDDEN.TXT", "hidden");
    return disk;
}

TEST(LogicalDrives, each_partition_of_a_dos_disk_is_the_drive_it_is_named_as)
{
    TestMachine t;
    const DosDisk disk = make_dos_disk(t);
    const std::string table_before = testing::run_tool({"sfdisk", "-d", disk.image}).output;
    Dos& dos = t.machine.dos;
    // The test machine's C: is a folder: the disk's drives are D:, E: and F:.
    ASSERT_EQ(dos.mount_image('D', disk.image, 0, DriveKind::fixed), "");
    ASSERT_EQ(dos.mount_image('E', disk.image, 5, DriveKind::fixed), "");
    ASSERT_EQ(dos.mount_image('F', disk.image, 6, DriveKind::fixed), "");
    EXPECT_EQ(dos.mount_image('G', disk.image, 2, DriveKind::fixed),
              "its partition 2 is an extended partition, not a FAT partition (its logical drives are numbered from 5)");
    EXPECT_EQ(dos.mount_image('G', disk.image, 7, DriveKind::fixed), "it has no partition 7");

    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\ON_C.TXT", error), "primary");
    EXPECT_EQ(read_dos_file(dos, "E:\\ON_D.TXT", error), "logical");
    EXPECT_EQ(read_dos_file(dos, "F:\\HIDDEN.TXT", error), "hidden");
    EXPECT_EQ(error, DosError::none);
    const std::string driver = patterned(300000, 'z');
    ASSERT_EQ(dos.make_directory("E:\\ZUZ"), DosError::none);
    ASSERT_EQ(write_file(dos, "E:\\ZUZ\\ZUZ.SYS", driver), DosError::none);
    ASSERT_EQ(write_file(dos, "F:\\NOTE.TXT", "note"), DosError::none);
    ASSERT_EQ(write_file(dos, "D:\\CONFIG.SYS", "DEVICE=E:\\ZUZ\\ZUZ.SYS\r\n"), DosError::none);

    const std::string c = at_sector(disk.image, DosDisk::c_at);
    const std::string d = at_sector(disk.image, DosDisk::d_at);
    const std::string hidden = at_sector(disk.image, DosDisk::hidden_at);
    EXPECT_TRUE(same_bytes(mtype(d, "::ZUZ/ZUZ.SYS"), driver));
    EXPECT_EQ(mtype(d, "::ON_D.TXT"), "logical");
    EXPECT_EQ(mtype(c, "::CONFIG.SYS"), "DEVICE=E:\\ZUZ\\ZUZ.SYS\r\n");
    EXPECT_EQ(mtype(c, "::ZUZ/ZUZ.SYS"), "(missing)");
    EXPECT_EQ(mtype(hidden, "::NOTE.TXT"), "note");
    EXPECT_EQ(mtype(hidden, "::HIDDEN.TXT"), "hidden");
    for (const std::uint64_t at : {DosDisk::c_at, DosDisk::d_at, DosDisk::hidden_at})
        EXPECT_EQ(testing::check_volume(disk.image, testing::Lost::refused, at * 512), "") << at;
    EXPECT_EQ(testing::run_tool({"sfdisk", "-d", disk.image}).output, table_before) << "the table and its chain";
}

// The default drive of a disk whose only FAT volumes are logical drives is
// the first of them that is not hidden.
TEST(LogicalDrives, a_disk_without_a_fat_primary_partition_gives_its_first_logical_drive)
{
    TestMachine t;
    const std::string image = t.temp_root + "/logical.img";
    partition_disk(image, 40, "label: dos\nstart=2048, size=8192, type=83\nstart=10240, type=f\n"
                              "start=12288, size=8192, type=16\nstart=22528, size=8192, type=6\n");
    for (const std::uint64_t at : {12288u, 22528u})
        must_run({"mkfs.fat", "-F", "16", "-s", "1", "--offset", std::to_string(at), image, "4096"});
    testing::put_file(at_sector(image, 22528), "::SIX.TXT", "six");
    const std::string hidden_before = file_bytes(image).substr(12288 * 512, 8192 * 512);
    Dos& dos = t.machine.dos;
    ASSERT_EQ(dos.mount_image('D', image, 0, DriveKind::fixed), "");
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\SIX.TXT", error), "six");
    ASSERT_EQ(write_file(dos, "D:\\NEW.TXT", "new"), DosError::none);
    EXPECT_EQ(mtype(at_sector(image, 22528), "::NEW.TXT"), "new");
    EXPECT_EQ(testing::check_volume(image, testing::Lost::refused, 22528 * 512), "");
    EXPECT_TRUE(file_bytes(image).substr(12288 * 512, 8192 * 512) == hidden_before) << "the hidden one untouched";
}

// The first extended boot record's link, made to loop or to leave the
// image; nothing is written to a disk so refused.
TEST(LogicalDrives, a_damaged_chain_is_refused_with_where_it_fails)
{
    TestMachine t;
    const DosDisk disk = make_dos_disk(t);
    constexpr std::uint64_t first_record = 18432;  // the extended partition's first sector
    const std::uint64_t link = first_record * 512 + 446 + 16 + 8;
    const std::string chain = "the chain of logical drives in its extended partition ";
    struct Case {
        std::uint32_t link_sector;  // from the extended partition's start
        int number;
        std::string error;
    };
    const Case cases[] = {
        {0, 6, chain + "loops (at sector 18432)"},
        {200000, 6, chain + "leaves the image (at sector 218432)"},
        {100, 6, chain + "is broken: no extended boot record (at sector 18532)"},
        {0, 0, ""},  // the primary partition, reached before the chain
        {0, 5, ""},  // the drive before the loop
    };
    for (const Case& c : cases) {
        std::string bytes = file_bytes(disk.image);
        image::put32(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), link, c.link_sector);
        std::ofstream(disk.image, std::ios::binary | std::ios::trunc) << bytes;
        TestMachine run;
        EXPECT_EQ(run.machine.dos.mount_image('D', disk.image, c.number, DriveKind::fixed), c.error) << c.link_sector;
        EXPECT_TRUE(file_bytes(disk.image) == bytes) << "nothing is written";
    }
}

TEST(GptDisk, is_refused_as_such_however_its_partition_is_named)
{
    TestMachine t;
    const std::string image = t.temp_root + "/gpt.img";
    partition_disk(image, 40, "label: gpt\nstart=2048, size=65536, type=EBD0A0A2-B9E5-4433-87C0-68B6B99699C7\n");
    must_run({"mkfs.fat", "-F", "16", "--offset", "2048", image, "32768"});
    const std::string before = file_bytes(image);
    for (const int number : {0, 1, 2, 5}) {
        EXPECT_EQ(t.machine.dos.mount_image('D', image, number, DriveKind::fixed),
                  "it is a GPT disk; only disks with an MBR partition table can be used")
            << number;
    }
    EXPECT_TRUE(file_bytes(image) == before);
}

// Volumes that formatting tools make but the installer cannot use are
// told so for what they are, never taken for a partition table.
TEST(RawVolume, an_unusable_volume_is_refused_for_its_own_reason)
{
    struct Case {
        std::vector<std::string> options;
        std::string error;
    };
    const Case cases[] = {
        {{"-S", "8192"}, "its sector size (8192 bytes) is not one of 512, 1024, 2048 and 4096"},
        {{"-S", "4096", "-s", "32"}, "its cluster size (131072 bytes) is more than 65536 bytes"},
        {{"-F", "32", "-s", "1"}, "it is a FAT32 volume of 16100 clusters, fewer than the 65525 that FAT32 needs"},
    };
    for (const Case& c : cases) {
        TestMachine t;
        const std::string image = t.temp_root + "/raw.img";
        std::vector<std::string> words{"mkfs.fat"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.insert(words.end(), {"-C", image, "8192"});
        must_run(words);
        EXPECT_EQ(t.machine.dos.mount_image('D', image, 0, DriveKind::fixed), c.error) << c.options.back();
        EXPECT_EQ(t.machine.dos.mount_image('E', image, 1, DriveKind::fixed),
                  "it has no partition table, so no partition 1");
    }
}

// A diskette image cut after its last used sector, as archives keep them.
struct CutDiskette {
    std::string image;
    std::uint64_t cut = 0;  // the bytes kept
    std::string driver = patterned(40000, 'd');
};

CutDiskette make_cut_diskette(const TestMachine& t)
{
    CutDiskette diskette{t.temp_root + "/cut.img"};
    testing::make_image(diskette.image, FatSize::fat12);
    testing::put_file(diskette.image, "::ZUZ.SYS", diskette.driver);
    testing::put_file(diskette.image, "::README.TXT", "the drivers");
    const std::string bytes = file_bytes(diskette.image);
    diskette.cut = (bytes.find_last_not_of('\0') / 512 + 1) * 512;
    std::filesystem::resize_file(diskette.image, diskette.cut);
    return diskette;
}

// What mdir says is free on a volume.
std::size_t free_bytes(const std::string& image)
{
    const std::string listing = testing::run_tool({"mdir", "-i", image, "::"}).output;
    const std::size_t at = listing.rfind(" bytes free");
    std::string digits;
    for (std::size_t i = listing.rfind('\n', at) + 1; at != std::string::npos && i < at; ++i)
        if (std::isdigit(static_cast<unsigned char>(listing[i])))
            digits += listing[i];
    return digits.empty() ? 0 : std::stoul(digits);
}

TEST(CutDiskette, reads_its_missing_tail_as_empty_sectors_and_grows_only_within_its_volume)
{
    TestMachine t;
    const CutDiskette diskette = make_cut_diskette(t);
    ASSERT_LT(diskette.cut, 100000u);
    Dos& dos = t.machine.dos;
    ASSERT_EQ(dos.mount_image('A', diskette.image, 0, DriveKind::diskette), "");
    DosError error = DosError::none;
    EXPECT_TRUE(same_bytes(read_dos_file(dos, "A:\\ZUZ.SYS", error), diskette.driver));
    EXPECT_EQ(error, DosError::none);

    // New clusters lie in the missing tail: the file grows to hold them.
    const std::string settings = patterned(20000, 's');
    ASSERT_EQ(write_file(dos, "A:\\SETTINGS.DAT", settings), DosError::none);
    const std::uint64_t grown = std::filesystem::file_size(diskette.image);
    EXPECT_GT(grown, diskette.cut);
    EXPECT_LE(grown, 1474560u);
    EXPECT_TRUE(same_bytes(mtype(diskette.image, "::SETTINGS.DAT"), settings));
    EXPECT_TRUE(same_bytes(mtype(diskette.image, "::ZUZ.SYS"), diskette.driver));

    // Filled to the last cluster, the file is the whole diskette and no more.
    EXPECT_EQ(write_file(dos, "A:\\FILL.DAT", std::string(1474560, 'f')), DosError::disk_full);
    EXPECT_LE(std::filesystem::file_size(diskette.image), 1474560u);
    ASSERT_EQ(write_file(dos, "A:\\LAST.DAT", std::string(free_bytes(diskette.image), 'l')), DosError::none);
    EXPECT_EQ(std::filesystem::file_size(diskette.image), 1474560u);
    EXPECT_EQ(testing::check_volume(diskette.image), "");
}

}  // namespace
}  // namespace zuz::platform
