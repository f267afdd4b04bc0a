// The volumes of hard-disk images made by sfdisk and mkfs.fat, as DOS sees
// them.
#include "platform/image/image_volume.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/fat_tools.h"
#include "support/temporary_folder.h"

namespace zuz::platform::image {
namespace {

using testing::run_tool;

// "1" for a usable volume, "1!" for one that cannot be used.
std::vector<std::string> spelled(const DiskVolumes& disk)
{
    std::vector<std::string> out;
    for (const DiskVolume& volume : disk.volumes)
        out.push_back(std::to_string(volume.partition) + (volume.error.empty() ? "" : "!"));
    return out;
}

// A 40 MB disk image partitioned by sfdisk with `table`, and mkfs.fat run
// on each partition of `formatted` (start sector and sectors).
std::string partitioned_disk(const testing::TemporaryFolder& folder, const std::string& table,
                             const std::vector<std::pair<int, int>>& formatted)
{
    const std::string image = folder.path("disk.img");
    EXPECT_EQ(run_tool({"truncate", "-s", "40M", image}).status, 0);
    const testing::ToolResult partitioned =
        run_tool({"sh", "-c", "printf '" + table + "' | sfdisk --no-reread --no-tell-kernel -q '" + image + "'"});
    EXPECT_EQ(partitioned.status, 0) << partitioned.output;
    for (const auto& [start, sectors] : formatted) {
        const testing::ToolResult made = run_tool({"mkfs.fat", "--offset", std::to_string(start), image,
                                                   std::to_string(sectors / 2)});
        EXPECT_EQ(made.status, 0) << made.output;
    }
    return image;
}

TEST(DiskVolumes, ThePrimaryFatPartitionsOfADiskEachWithWhetherItCanBeUsed)
{
    testing::TemporaryFolder folder;
    PosixFileSystem host;
    // A FAT16 partition, a Linux one, a FAT12 one never formatted, a FAT32 one.
    const std::string image = partitioned_disk(folder,
                                               "label: dos\\n"
                                               "start=2048, size=32768, type=6\\n"
                                               "start=34816, size=8192, type=83\\n"
                                               "start=43008, size=4096, type=1\\n"
                                               "start=47104, size=32768, type=c\\n",
                                               {{2048, 32768}, {47104, 32768}});
    const DiskVolumes disk = disk_volumes(host, image);
    EXPECT_EQ(disk.error, "");
    EXPECT_EQ(spelled(disk), (std::vector<std::string>{"1", "3!", "4"}));
    EXPECT_NE(disk.volumes[1].error, "");
}

// A disk as DOS sets one up: a primary partition, a hidden one, and an
// extended partition of logical drives, one of them Linux's and one never
// formatted.
std::string disk_with_logical_drives(const testing::TemporaryFolder& folder)
{
    return partitioned_disk(folder,
                            "label: dos\\n"
                            "start=2048, size=8192, type=6\\n"
                            "start=10240, size=4096, type=16\\n"
                            "start=14336, type=5\\n"
                            "start=16384, size=8192, type=6\\n"
                            "start=26624, size=4096, type=83\\n"
                            "start=32768, size=8192, type=1\\n",
                            {{2048, 8192}, {10240, 4096}, {16384, 8192}});
}

TEST(DiskVolumes, LogicalDrivesFollowThePrimaryPartitionsAndHiddenOnesAreNotDoss)
{
    testing::TemporaryFolder folder;
    PosixFileSystem host;
    const DiskVolumes disk = disk_volumes(host, disk_with_logical_drives(folder));
    EXPECT_EQ(disk.error, "");
    EXPECT_EQ(spelled(disk), (std::vector<std::string>{"1", "5", "7!"}));
}

TEST(DiskVolumes, AChainThatLoopsEndsTheListAfterTheDrivesBeforeIt)
{
    testing::TemporaryFolder folder;
    PosixFileSystem host;
    const std::string image = disk_with_logical_drives(folder);
    {
        // The first extended boot record's link points back at itself.
        std::FILE* file = std::fopen(image.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fseek(file, 14336 * 512 + 446 + 16 + 8, SEEK_SET), 0);
        const unsigned char zero[4] = {};
        ASSERT_EQ(std::fwrite(zero, 1, 4, file), 4u);
        std::fclose(file);
    }
    const DiskVolumes disk = disk_volumes(host, image);
    EXPECT_EQ(spelled(disk), (std::vector<std::string>{"1", "5"}));
    EXPECT_NE(disk.error.find("loops"), std::string::npos) << disk.error;
}

// The same disk kept as a dynamic VHD (the disk 86Box makes) and as a
// qcow2 image: its table and its volumes are read through one server.
TEST(DiskVolumes, AContainerImageIsReadAsTheDiskItHolds)
{
    testing::TemporaryFolder folder;
    PosixFileSystem host;
    const std::string raw = disk_with_logical_drives(folder);
    for (const std::string format : {"vpc", "qcow2"}) {
        const std::string image = folder.path("disk." + format);
        const testing::ToolResult converted =
            run_tool({"qemu-img", "convert", "-f", "raw", "-O", format, raw, image});
        ASSERT_EQ(converted.status, 0) << converted.output;
        const DiskVolumes disk = disk_volumes(host, image);
        EXPECT_EQ(disk.error, "") << format;
        EXPECT_EQ(spelled(disk), (std::vector<std::string>{"1", "5", "7!"})) << format;
    }
}

TEST(DiskVolumes, AVolumeWithoutAPartitionTableIsOneVolume)
{
    testing::TemporaryFolder folder;
    PosixFileSystem host;
    testing::make_image(folder.path("raw.img"), testing::FatSize::fat16);
    EXPECT_EQ(spelled(disk_volumes(host, folder.path("raw.img"))), (std::vector<std::string>{"0"}));
}

TEST(DiskVolumes, ADiskWithoutAVolumeGivesItsReason)
{
    testing::TemporaryFolder folder;
    PosixFileSystem host;
    const std::string linux_disk = partitioned_disk(folder, "label: dos\\nstart=2048, type=83\\n", {});
    const std::string hidden_disk = folder.path("hidden.img");
    ASSERT_EQ(testing::run_tool({"cp", linux_disk, hidden_disk}).status, 0);
    ASSERT_EQ(testing::run_tool({"sh", "-c", "sfdisk --no-reread --no-tell-kernel -q --part-type '" + hidden_disk +
                                                 "' 1 16"}).status, 0);
    const std::string gpt_disk = folder.path("gpt.img");
    ASSERT_EQ(testing::run_tool({"truncate", "-s", "8M", gpt_disk}).status, 0);
    ASSERT_EQ(testing::run_tool({"sh", "-c", "printf 'label: gpt\\nstart=2048\\n' | sfdisk --no-reread "
                                             "--no-tell-kernel -q '" + gpt_disk + "'"}).status, 0);
    struct Case {
        std::string file;
        std::string_view reason_part;
    };
    const Case cases[] = {
        {linux_disk, "holds no FAT partition"},
        {hidden_disk, "holds no FAT partition but hidden partition 1"},
        {gpt_disk, "it is a GPT disk"},
        {folder.path("missing.img"), "No such file or directory"},
        {folder.path(), "Is a directory"},
    };
    for (const Case& c : cases) {
        const DiskVolumes disk = disk_volumes(host, c.file);
        EXPECT_TRUE(disk.volumes.empty()) << c.file;
        EXPECT_NE(disk.error.find(c.reason_part), std::string::npos) << c.file << ": " << disk.error;
    }
}

}  // namespace
}  // namespace zuz::platform::image
