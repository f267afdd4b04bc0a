// The whole typical installation on a start-up drive that is a FAT12 image
// whose AUTOEXEC.BAT runs into a cluster the table shows free. The new
// files go elsewhere; AUTOEXEC.BAT is refused as the damage it is, and not
// a byte of it, of its entry or of its chain in the table changes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shell/program.h"
#include "support/fat_tools.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::TestSession;

std::string image_bytes(const std::string& image)
{
    std::stringstream read;
    read << std::ifstream(image, std::ios::binary).rdbuf();
    return read.str();
}

// A 1.44 MB diskette: FATs at sectors 1 and 10, the root at 19, cluster 2
// at 33, 512 bytes each.
constexpr std::size_t fat_copies[] = {512, 10 * 512};
constexpr std::size_t root = 19 * 512;
std::size_t cluster_at(std::size_t cluster) { return (33 + cluster - 2) * 512; }

// What a run may not change of AUTOEXEC.BAT: its entry, its clusters' FAT
// entries (3 and 4: the high half of byte 4 of each FAT, bytes 5 and 6 and
// the low half of byte 7) and its first cluster.
std::string autoexec_bytes(const std::string& bytes)
{
    const std::size_t entry = bytes.find("AUTOEXECBAT", root);
    std::string kept = entry == std::string::npos ? std::string() : bytes.substr(entry, 32);
    for (const std::size_t fat : fat_copies)
        kept += static_cast<char>(bytes[fat + 4] & 0xF0) + bytes.substr(fat + 5, 2) +
                static_cast<char>(bytes[fat + 7] & 0x0F);
    return kept + bytes.substr(cluster_at(3), 512);
}

TEST(ImageDamagedChain, TheTypicalRoadLeavesADamagedAutoexecAsItWas)
{
    TestSession t(testing::DriveC::none);
    const std::string image = t.temp_root + "/c.img";
    testing::make_image(image, testing::FatSize::fat12);
    testing::put_file(image, "::CONFIG.SYS", "FILES=30\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n");  // cluster 2
    testing::put_file(image, "::AUTOEXEC.BAT", "@ECHO OFF\r\nREM " + std::string(600, 'x') + "\r\n");  // 3, 4
    std::string bytes = image_bytes(image);
    ASSERT_EQ(bytes.substr(fat_copies[0] + 4, 4), std::string("\x4F\x00\xFF\x0F", 4)) << "3 -> 4, 4 the end";
    for (const std::size_t fat : fat_copies) {
        bytes[fat + 6] = '\0';  // cluster 4 free
        bytes[fat + 7] = static_cast<char>(bytes[fat + 7] & 0xF0);
    }
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    const std::string before = autoexec_bytes(bytes);

    ASSERT_EQ(t.machine.dos.mount_image('C', image, 0, platform::DriveKind::fixed), "");
    t.mount_diskette('A');
    t.write_host_file('A', "ZOZUZE.SYS", "ZOZUZE.SYS stand-in\r\n");
    t.write_host_file('A', "HPGLPLTR.SYS", "HPGLPLTR.SYS stand-in\r\n");
    // Continue; Hewlett Packard 7475A on COM1 with six pens; Copy Files:
    // ZOZUZE.SYS into C:\CP10\ZUZ, made on the way, and HPGLPLTR.SYS;
    // Complete Installation; the reboot notice; exit. Then 0 leaves any
    // menu and Y answers the exit question.
    std::string keys = "Y" "112M2" "24<Enter>" "56" "0" "6" "2Yx" "3x" "4" "7Y" "x" "8";
    for (int i = 0; i < 20; ++i)
        keys += "0Y";
    t.console.type(keys);
    run_installer(t.session);
    const bool told = testing::shown_on_status_line(t, "AUTOEXEC.BAT not changed. ");

    const std::string after = image_bytes(image);
    EXPECT_TRUE(autoexec_bytes(after) == before) << "AUTOEXEC.BAT, its entry or its chain changed";
    EXPECT_EQ(testing::image_file(image, "::CP10/ZUZ/ZOZUZE.SYS"), "ZOZUZE.SYS stand-in\r\n");
    const std::optional<std::string> config = testing::image_file(image, "::CONFIG.SYS");
    ASSERT_TRUE(config);
    EXPECT_NE(config->find("ZOZUZE.SYS"), std::string::npos) << *config;
    EXPECT_TRUE(told);
    // fsck.fat finds the damage that was there, and nothing more.
    const std::string found = testing::check_volume(image);
    EXPECT_NE(found.find("/AUTOEXEC.BAT"), std::string::npos) << found;
    EXPECT_EQ(found.find("share"), std::string::npos) << found;
    EXPECT_EQ(found.find("/CP10"), std::string::npos) << found;
    EXPECT_EQ(found.find("/CONFIG.SYS"), std::string::npos) << found;
}

}  // namespace
}  // namespace zuz
