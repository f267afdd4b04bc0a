// Requests that a FAT volume refuses (a full root, a full disk, a name
// taken, a damaged chain) refuse before anything is freed or written: the
// file keeps one of its names, the clusters taken on the way come back,
// and a chain that meets a free cluster is neither made worse nor read.
// Images by mkfs.fat, files put in and read back by mtools, every volume
// checked by fsck.fat -n.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image_test_files.h"
#include "platform/dos/dos.h"
#include "support/fat_tools.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FatSize;
using testing::TestMachine;

// A 1.44 MB diskette: two FATs of 9 sectors from sector 1, 224 root
// entries, 512-byte clusters.
constexpr std::size_t root_entries = 224;

std::string image_bytes(const std::string& image)
{
    std::stringstream read;
    read << std::ifstream(image, std::ios::binary).rdbuf();
    return read.str();
}

std::uint32_t fat12_entry(const std::string& bytes, std::uint32_t cluster)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data() + 512 + cluster + cluster / 2);
    const std::uint32_t pair = at[0] | (std::uint32_t{at[1]} << 8);
    return cluster % 2 != 0 ? pair >> 4 : pair & 0xFFF;
}

class RefusedRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = t.temp_root + "/disk.img";
        testing::make_image(image, FatSize::fat12);
    }
    // Empty files (no clusters) until the root holds `used` entries in all.
    void fill_root(std::size_t used)
    {
        const std::string folder = t.temp_root + "/fill";
        std::filesystem::create_directory(folder);
        std::vector<std::string> words{"mcopy", "-i", image};
        for (std::size_t i = used; i < root_entries; ++i) {
            const std::string name = folder + "/F" + std::to_string(i) + ".TXT";
            std::ofstream{name};
            words.push_back(name);
        }
        words.push_back("::/");
        ASSERT_EQ(testing::run_tool(words).status, 0);
        std::ofstream{folder + "/MORE.TXT"};
        ASSERT_NE(testing::run_tool({"mcopy", "-i", image, folder + "/MORE.TXT", "::/"}).status, 0)
            << "the root is full";
    }
    // SUB, its one cluster full: "." and ".." and 14 empty files.
    void full_subdirectory()
    {
        ASSERT_EQ(testing::run_tool({"mmd", "-i", image, "::SUB"}).status, 0);
        for (int i = 0; i < 14; ++i)
            testing::put_file(image, "::SUB/E" + std::to_string(i) + ".TXT", "");
    }
    // A file that takes every cluster but `left`.
    void fill_disk(std::size_t left = 0)
    {
        const std::string listing = testing::run_tool({"mdir", "-i", image, "::"}).output;
        const std::size_t at = listing.rfind(" bytes free");
        ASSERT_NE(at, std::string::npos) << listing;
        std::size_t start = listing.rfind('\n', at) + 1;
        std::string digits;
        for (std::size_t i = start; i < at; ++i)
            if (std::isdigit(static_cast<unsigned char>(listing[i])))
                digits += listing[i];
        testing::put_file(image, "::FILLER.DAT", std::string(std::stoul(digits) - left * 512, 'f'));
    }
    std::string mount()
    {
        const std::string result = t.machine.dos.mount_image('D', image, 0, DriveKind::fixed);
        t.machine.dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
            codes.push_back(code & 0xFF);
            return CriticalAction::fail;
        });
        return result;
    }
    std::string check() { return testing::check_volume(image); }
    // Paths from the root, with '/'.
    void expect_move_refused(std::string from, std::string to)
    {
        ASSERT_EQ(mount(), "");
        const auto dos_path = [](std::string path) {
            std::replace(path.begin(), path.end(), '/', '\\');
            return "D:\\" + path;
        };
        EXPECT_EQ(t.machine.dos.replace_file(dos_path(from), dos_path(to)), DosError::disk_full);
        EXPECT_EQ(mtype(image, "::" + from), "the only copy");
        EXPECT_EQ(mtype(image, "::" + to), "(missing)");
        EXPECT_EQ(check(), "");
    }

    TestMachine t;
    std::string image;
    std::vector<std::uint16_t> codes;
};

TEST_F(RefusedRequest, a_move_into_a_full_root_keeps_the_file_where_it_was)
{
    ASSERT_EQ(testing::run_tool({"mmd", "-i", image, "::SUB"}).status, 0);
    testing::put_file(image, "::SUB/A.TXT", "the only copy");
    fill_root(1);
    expect_move_refused("SUB/A.TXT", "B.TXT");
}

TEST_F(RefusedRequest, a_move_into_a_directory_that_cannot_grow_keeps_the_file_where_it_was)
{
    full_subdirectory();
    testing::put_file(image, "::A.TXT", "the only copy");
    fill_disk();
    expect_move_refused("A.TXT", "SUB/A.TXT");
}

TEST_F(RefusedRequest, a_full_root_gives_back_every_cluster_it_took)
{
    fill_root(0);
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    // Twice: nothing of the first attempt stays to be found by the second.
    EXPECT_EQ(dos.make_directory("D:\\CP10"), DosError::disk_full);
    EXPECT_EQ(dos.make_directory("D:\\CP10"), DosError::disk_full);
    EXPECT_NE(write_file(dos, "D:\\NEW.TXT", std::string(5000, 'n')), DosError::none);
    EXPECT_EQ(check(), "");
}

TEST_F(RefusedRequest, a_full_disk_gives_back_every_cluster_it_took)
{
    full_subdirectory();
    // One cluster left: a new directory in SUB would take it, and SUB
    // would need another for its entry.
    fill_disk(1);
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    EXPECT_EQ(dos.make_directory("D:\\SUB\\NEW"), DosError::disk_full);
    EXPECT_NE(write_file(dos, "D:\\SUB\\NEW.TXT", "x"), DosError::none);
    EXPECT_EQ(write_file(dos, "D:\\TWO.TXT", std::string(1000, 't')), DosError::disk_full);
    EXPECT_EQ(check(), "");
    // The cluster is there still.
    EXPECT_EQ(write_file(dos, "D:\\ONE.TXT", "1"), DosError::none);
    EXPECT_EQ(check(), "");
}

// AUTOEXEC.BAT's chain runs from cluster 3 into cluster 4, which the
// table shows free.
TEST_F(RefusedRequest, a_chain_that_meets_a_free_cluster_is_neither_given_more_nor_read)
{
    testing::put_file(image, "::CONFIG.SYS", "FILES=30\r\n");                          // cluster 2
    testing::put_file(image, "::AUTOEXEC.BAT", std::string(600, 'a'));                 // clusters 3 and 4
    std::string bytes = image_bytes(image);
    ASSERT_EQ(fat12_entry(bytes, 3), 4u);
    for (const std::size_t fat : {std::size_t{512}, std::size_t{512 + 9 * 512}}) {
        bytes[fat + 6] = '\0';  // cluster 4 free, cluster 5 untouched
        bytes[fat + 7] = static_cast<char>(bytes[fat + 7] & 0xF0);
    }
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(fat12_entry(image_bytes(image), 4), 0u);
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;

    // Cluster 4 stays out of every new chain.
    ASSERT_EQ(dos.make_directory("D:\\CP10"), DosError::none);
    ASSERT_EQ(write_file(dos, "D:\\CP10\\DRIVER.SYS", std::string(3000, 'd')), DosError::none);
    ASSERT_EQ(write_file(dos, "D:\\NEW.TMP", "new lines\r\n"), DosError::none);
    const std::string before = image_bytes(image);
    EXPECT_EQ(fat12_entry(before, 4), 0u);

    // Replacing, rewriting, moving or deleting the damaged file: a general
    // failure, and not a byte written.
    codes.clear();
    EXPECT_EQ(dos.replace_file("D:\\NEW.TMP", "D:\\AUTOEXEC.BAT"), DosError::fail_on_critical_error);
    EXPECT_EQ(write_file(dos, "D:\\AUTOEXEC.BAT", "rewritten\r\n"), DosError::fail_on_critical_error);
    EXPECT_EQ(dos.replace_file("D:\\AUTOEXEC.BAT", "D:\\CP10\\AUTOEXEC.BAT"), DosError::fail_on_critical_error);
    EXPECT_EQ(dos.remove_file("D:\\AUTOEXEC.BAT"), DosError::fail_on_critical_error);
    EXPECT_EQ(codes, std::vector<std::uint16_t>(4, critical_error::general_failure));
    EXPECT_TRUE(image_bytes(image) == before) << "nothing is written";
    EXPECT_EQ(mtype(image, "::NEW.TMP"), "new lines\r\n");
    EXPECT_EQ(mtype(image, "::CP10/DRIVER.SYS"), std::string(3000, 'd'));
}

// On FAT32 too, where the first change also marks the count of free
// clusters unknown: a refused request does not get that far.
TEST(RefusedFat32Request, a_damaged_chain_refused_leaves_every_byte_as_it_was)
{
    TestMachine t;
    const std::string image = t.temp_root + "/disk.img";
    testing::make_image(image, FatSize::fat32);
    testing::put_file(image, "::DAMAGED.TXT", std::string(700, 'd'));  // two 512-byte clusters
    testing::put_file(image, "::NEW.TMP", "new");
    std::string bytes = image_bytes(image);
    const auto get = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    const std::size_t fat = get(14, 2) * 512;
    const std::size_t fat_bytes = get(36, 4) * 512;
    const std::size_t entry = bytes.find("DAMAGED TXT");
    ASSERT_NE(entry, std::string::npos);
    const std::uint32_t first = get(entry + 26, 2) | (get(entry + 20, 2) << 16);
    const std::uint32_t second = get(fat + first * 4, 4);
    for (const std::size_t copy : {fat, fat + fat_bytes})
        for (std::size_t i = 0; i < 4; ++i)
            bytes[copy + second * 4 + i] = '\0';  // the second cluster free
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(t.machine.dos.mount_image('D', image, 0, DriveKind::fixed), "");
    t.machine.dos.set_critical_error_handler(
        [](std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) { return CriticalAction::fail; });

    EXPECT_EQ(t.machine.dos.replace_file("D:\\NEW.TMP", "D:\\DAMAGED.TXT"), DosError::fail_on_critical_error);
    EXPECT_EQ(t.machine.dos.remove_file("D:\\DAMAGED.TXT"), DosError::fail_on_critical_error);
    EXPECT_TRUE(image_bytes(image) == bytes) << "nothing is written";
}

// Cross-linked files are not looked for: replacing one frees what it
// shares, and the other then meets a free cluster.
TEST_F(RefusedRequest, a_file_cross_linked_with_a_replaced_one_is_a_general_failure_after)
{
    testing::put_file(image, "::A.TXT", std::string(1000, 'a'));  // clusters 2 and 3
    testing::put_file(image, "::B.TXT", std::string(700, 'b'));   // 4 and 5
    std::string bytes = image_bytes(image);
    const std::size_t b_entry = bytes.find("B       TXT", 19 * 512);
    ASSERT_NE(b_entry, std::string::npos);
    bytes[b_entry + 26] = 3;  // B.TXT starts in A.TXT's last cluster
    bytes[b_entry + 28] = 100;
    bytes[b_entry + 29] = 0;
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    EXPECT_EQ(write_file(dos, "D:\\A.TXT", "new"), DosError::none);
    EXPECT_EQ(mtype(image, "::A.TXT"), "new");
    codes.clear();
    EXPECT_EQ(write_file(dos, "D:\\B.TXT", "new"), DosError::fail_on_critical_error);
    EXPECT_EQ(dos.remove_file("D:\\B.TXT"), DosError::fail_on_critical_error);
    EXPECT_EQ(codes, std::vector<std::uint16_t>(2, critical_error::general_failure));
}

// A hidden or system file keeps being so when the installer writes it
// anew, whether written in place or put in place of the old one; it is
// archive as DOS makes every file written, and read-only stays refused.
TEST_F(RefusedRequest, a_rewritten_file_keeps_its_attributes)
{
    struct Case {
        const char* name;
        const char* attributes;  // mattrib's
        bool through_replace;
    };
    const Case cases[] = {
        {"CONFIG.SYS", "+h", false},    {"AUTOEXEC.BAT", "+s", true},
        {"IO.SYS", "+h +s", false},     {"MSDOS.SYS", "+h +s", true},
        {"PLAIN.TXT", "-a", true},
    };
    for (const Case& c : cases) {
        testing::put_file(image, std::string("::") + c.name, "old");
        std::vector<std::string> words{"mattrib", "-i", image};
        std::istringstream flags(c.attributes);
        for (std::string flag; flags >> flag;)
            words.push_back(flag);
        words.push_back(std::string("::") + c.name);
        ASSERT_EQ(testing::run_tool(words).status, 0) << c.name;
    }
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    for (const Case& c : cases) {
        const std::string path = std::string("D:\\") + c.name;
        if (c.through_replace) {
            ASSERT_EQ(write_file(dos, "D:\\NEW.TMP", "new"), DosError::none);
            EXPECT_EQ(dos.replace_file("D:\\NEW.TMP", path), DosError::none) << c.name;
        } else {
            EXPECT_EQ(write_file(dos, path, "new"), DosError::none) << c.name;
        }
    }
    const auto attributes = [&](const char* name) {
        std::string shown = testing::run_tool({"mattrib", "-i", image, std::string("::") + name}).output;
        shown.resize(shown.find(':'));
        std::erase(shown, ' ');
        return shown;
    };
    EXPECT_EQ(attributes("CONFIG.SYS"), "AH");
    EXPECT_EQ(attributes("AUTOEXEC.BAT"), "AS");
    EXPECT_EQ(attributes("IO.SYS"), "ASH");
    EXPECT_EQ(attributes("MSDOS.SYS"), "ASH");
    EXPECT_EQ(attributes("PLAIN.TXT"), "A");
    for (const Case& c : cases)
        EXPECT_EQ(mtype(image, std::string("::") + c.name), "new") << c.name;
    EXPECT_EQ(check(), "");
}

}  // namespace
}  // namespace zuz::platform
