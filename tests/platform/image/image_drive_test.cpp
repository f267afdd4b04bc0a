// Drives on FAT image files, through the emulated DOS, checked by tools we
// did not write: images made by mkfs.fat and sfdisk, files put in and read
// back by mtools, every volume checked by fsck.fat -n afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_file_system.h"
#include "platform/image/image_volume.h"
#include "image_test_files.h"
#include "support/fat_tools.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FatSize;
using testing::Partitioned;
using testing::TestMachine;

// One row of the suite's parameters. The name becomes the suffix of the generated test names, so
// it must be unique among the rows and hold only letters, digits and underscores.
struct Kind {
    FatSize size;
    Partitioned partitioned;
    const char* name;
};

class ImageDrive : public ::testing::TestWithParam<Kind> {
protected:
    // Makes the image but does not mount it, so that a test can first put files in through mtools
    // or change the image file itself. DOS and fsck.fat are given the plain path in image, while
    // the mtools helpers need tool_image, which also tells them about the partition.
    void SetUp() override
    {
        image = t.temp_root + "/disk.img";
        testing::make_image(image, GetParam().size, GetParam().partitioned);
        tool_image = testing::mtools_image(image, GetParam().partitioned);
        // A partitioned image has its volume 1 MiB in, at byte 1048576 or sector 2048 of 512
        // bytes. check() passes this on, so it has to agree with where make_image puts the
        // partition.
        offset = GetParam().partitioned == Partitioned::yes ? 1024 * 1024 : 0;
    }
    // Returns the error text of the mount, empty when it worked, which is why the tests compare it
    // with "".
    std::string mount(DriveKind kind = DriveKind::fixed)
    {
        return t.machine.dos.mount_image('D', image, 0, kind);
    }
    // Empty when fsck.fat has nothing to report. Lost clusters count as a failure here, so each
    // test that ends with check() also proves that clusters given up were freed in the table.
    std::string check() { return testing::check_volume(image, testing::Lost::refused, offset); }

    TestMachine t;
    std::string image;
    std::string tool_image;
    std::uint64_t offset = 0;
};

TEST_P(ImageDrive, reads_what_mtools_wrote_and_mtools_reads_what_it_wrote)
{
    testing::put_file(tool_image, "::CONFIG.SYS", "FILES=20\r\n");
    // The short name drops the spaces, keeps the first six letters in capitals and adds a number:
    // "A Long File Name.txt" becomes ALONGF~1.TXT.
    testing::put_file(tool_image, "::A Long File Name.txt", "long");
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\CONFIG.SYS", error), "FILES=20\r\n");
    EXPECT_EQ(error, DosError::none);
    // A long name is reached by its short name.
    EXPECT_EQ(read_dos_file(dos, "D:\\ALONGF~1.TXT", error), "long");

    ASSERT_EQ(dos.make_directory("D:\\CP10"), DosError::none);
    ASSERT_EQ(dos.make_directory("D:\\CP10\\ZUZ"), DosError::none);
    // Long enough to need a real chain: with clusters of 512 bytes, 200000 bytes take 391 of them.
    const std::string big = patterned(200000, 'a');
    ASSERT_EQ(write_file(dos, "D:\\CP10\\ZUZ\\DRIVER.SYS", big), DosError::none);
    ASSERT_EQ(write_file(dos, "D:\\CONFIG.SYS", "FILES=30\r\n"), DosError::none);
    // Enough new names to grow a directory past its first cluster.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(write_file(dos, "D:\\CP10\\F" + std::to_string(i) + ".TXT", std::to_string(i)), DosError::none);
    EXPECT_EQ(read_dos_file(dos, "D:\\CP10\\ZUZ\\DRIVER.SYS", error), big);
    EXPECT_EQ(dos.open("D:\\CP10\\ZUZ\\DRIVER.SYS", FileMode::read_binary).error, DosError::none);

    // The drive is still mounted while mtools opens the image file by itself. These reads succeed
    // only if what DOS wrote had reached the file when each call returned.
    EXPECT_EQ(mtype(tool_image, "::CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_EQ(mtype(tool_image, "::CP10/ZUZ/DRIVER.SYS"), big);
    EXPECT_EQ(mtype(tool_image, "::CP10/F39.TXT"), "39");
    EXPECT_EQ(mtype(tool_image, "::A Long File Name.txt"), "long");
    EXPECT_EQ(check(), "");
}

TEST_P(ImageDrive, replacing_or_deleting_a_file_takes_its_long_name_with_it)
{
    testing::put_file(tool_image, "::Keep Me Long.txt", "kept");
    testing::put_file(tool_image, "::Replace Me Long.txt", "old");
    testing::put_file(tool_image, "::Delete Me Long.txt", "gone");
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    // The file is named by its short name, which is what DOS can see. The replacement keeps that
    // short name, but the long name belonged to the old file and must go.
    ASSERT_EQ(write_file(dos, "D:\\REPLAC~1.TXT", "new"), DosError::none);
    ASSERT_EQ(dos.remove_file("D:\\DELETE~1.TXT"), DosError::none);
    const std::string listing = testing::list_directory(tool_image, "::");
    EXPECT_NE(listing.find("Keep Me Long.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Replace Me Long.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Delete"), std::string::npos) << listing;
    EXPECT_EQ(mtype(tool_image, "::REPLAC~1.TXT"), "new");
    EXPECT_EQ(mtype(tool_image, "::Keep Me Long.txt"), "kept");
    // fsck.fat also reports long-name entries whose short entry is gone, which a directory listing
    // need not show.
    EXPECT_EQ(check(), "");
}

TEST_P(ImageDrive, replace_file_keeps_the_volume_clean)
{
    Dos& dos = t.machine.dos;
    ASSERT_EQ(mount(), "");
    ASSERT_EQ(dos.make_directory("D:\\SUB"), DosError::none);
    ASSERT_EQ(write_file(dos, "D:\\A.TXT", "a"), DosError::none);
    ASSERT_EQ(write_file(dos, "D:\\B.TXT", "b"), DosError::none);
    ASSERT_EQ(write_file(dos, "D:\\C.TXT", "c"), DosError::none);
    // To a free name in the same directory, to another directory, and over
    // an existing file.
    ASSERT_EQ(dos.replace_file("D:\\A.TXT", "D:\\A2.TXT"), DosError::none);
    ASSERT_EQ(dos.replace_file("D:\\A2.TXT", "D:\\SUB\\A3.TXT"), DosError::none);
    // B.TXT exists, so its old cluster must be freed as C.TXT's takes over the name. Otherwise
    // check() would find it lost.
    ASSERT_EQ(dos.replace_file("D:\\C.TXT", "D:\\B.TXT"), DosError::none);
    EXPECT_EQ(mtype(tool_image, "::SUB/A3.TXT"), "a");
    EXPECT_EQ(mtype(tool_image, "::B.TXT"), "c");
    EXPECT_EQ(mtype(tool_image, "::C.TXT"), "(missing)");
    EXPECT_EQ(mtype(tool_image, "::A.TXT"), "(missing)");
    EXPECT_EQ(check(), "");
}

TEST_P(ImageDrive, a_full_disk_is_disk_full_and_the_old_file_stays)
{
    testing::put_file(tool_image, "::BIG.DAT", "old");
    ASSERT_EQ(mount(), "");
    const std::string huge(48 * 1024 * 1024, 'x');  // more than any of the test volumes holds
    EXPECT_EQ(write_file(t.machine.dos, "D:\\BIG.DAT", huge), DosError::disk_full);
    // The old content can only survive if the new data goes to other clusters and the directory
    // entry is left alone until all of it is written.
    EXPECT_EQ(mtype(tool_image, "::BIG.DAT"), "old");
    // The clusters taken before the disk ran full must be free again, since lost clusters are
    // refused.
    EXPECT_EQ(check(), "");
    // The space came back: a file that fits is written.
    EXPECT_EQ(write_file(t.machine.dos, "D:\\BIG.DAT", "new"), DosError::none);
    EXPECT_EQ(check(), "");
}

TEST_P(ImageDrive, attributes_are_what_dos_makes_of_them)
{
    testing::put_file(tool_image, "::LOCKED.TXT", "locked");
    testing::put_file(tool_image, "::SECRET.SYS", "hidden");
    // The status is asserted because without the attribute the refusals below would have nothing
    // to refuse.
    ASSERT_EQ(testing::run_tool({"mattrib", "-i", tool_image, "+r", "::LOCKED.TXT"}).status, 0);
    ASSERT_EQ(testing::run_tool({"mattrib", "-i", tool_image, "+h", "+s", "::SECRET.SYS"}).status, 0);
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    // Read-only stops both writing and deleting, and does so as an ordinary DOS error. Hidden and
    // system do not keep a file from being opened by its name.
    EXPECT_EQ(write_file(dos, "D:\\LOCKED.TXT", "x"), DosError::access_denied);
    EXPECT_EQ(dos.remove_file("D:\\LOCKED.TXT"), DosError::access_denied);
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "D:\\LOCKED.TXT", error), "locked");
    EXPECT_EQ(read_dos_file(dos, "D:\\SECRET.SYS", error), "hidden");
    EXPECT_EQ(mtype(tool_image, "::LOCKED.TXT"), "locked");
}

TEST_P(ImageDrive, an_image_without_write_permission_is_a_write_protected_disk)
{
    testing::put_file(tool_image, "::CONFIG.SYS", "old");
    // Comes after put_file, which has to write to the image. The mount below still succeeds: the
    // protection shows only when a request tries to write.
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    ASSERT_EQ(mount(), "");
    std::vector<std::uint16_t> codes;
    // Answering fail ends the request with fail_on_critical_error, which is what the two writes
    // below return.
    t.machine.dos.set_critical_error_handler([&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
        codes.push_back(code);
        return CriticalAction::fail;
    });
    EXPECT_EQ(write_file(t.machine.dos, "D:\\CONFIG.SYS", "new"), DosError::fail_on_critical_error);
    EXPECT_EQ(t.machine.dos.make_directory("D:\\NEW"), DosError::fail_on_critical_error);
    ASSERT_FALSE(codes.empty());
    // Only the low byte of the code holds the error number, so the rest is masked off before
    // comparing.
    EXPECT_EQ(codes[0] & 0xFF, critical_error::write_protect);
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(t.machine.dos, "D:\\CONFIG.SYS", error), "old");
}

TEST_P(ImageDrive, a_diskette_image_is_in_while_the_file_is_there)
{
    const std::string kept = t.temp_root + "/kept.img";
    std::filesystem::rename(image, kept);
    // A diskette drive can be mounted with no image file there: the drive exists and is empty. The
    // missing disk is met by the first request, and renaming the file back puts the disk in
    // without another mount.
    ASSERT_EQ(mount(DriveKind::diskette), "");
    Dos& dos = t.machine.dos;
    EXPECT_EQ(dos.make_directory("D:\\X"), DosError::fail_on_critical_error);
    std::filesystem::rename(kept, image);
    EXPECT_EQ(dos.make_directory("D:\\X"), DosError::none);
    // The file stays where it is this time. A disk is in only when the file exists and the drive
    // has it marked as inserted.
    dos.set_disk_inserted('D', false);
    EXPECT_EQ(dos.make_directory("D:\\Y"), DosError::fail_on_critical_error);
    dos.set_disk_inserted('D', true);
    EXPECT_EQ(dos.make_directory("D:\\Y"), DosError::none);
    EXPECT_EQ(check(), "");
}

// As mcopy does while the installer waits in a menu.
TEST_P(ImageDrive, another_writer_between_two_requests_takes_no_cluster_of_ours)
{
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    const std::string first = patterned(5000, '1');
    ASSERT_EQ(write_file(dos, "D:\\FIRST.TXT", first), DosError::none);
    const std::string theirs = patterned(7000, 't');
    testing::put_file(tool_image, "::THEIRS.TXT", theirs);
    const std::string second = patterned(6000, '2');
    // With clusters of 512 bytes, FIRST.TXT takes 10 and THEIRS.TXT 14. A table remembered from
    // the first write would still show those 14 as free, and SECOND.TXT could be laid over them.
    ASSERT_EQ(write_file(dos, "D:\\SECOND.TXT", second), DosError::none);
    // A replaced file frees its old chain from the table as it is now.
    const std::string again = patterned(9000, 'f');
    ASSERT_EQ(write_file(dos, "D:\\FIRST.TXT", again), DosError::none);

    EXPECT_TRUE(same_bytes(mtype(tool_image, "::THEIRS.TXT"), theirs));
    EXPECT_TRUE(same_bytes(mtype(tool_image, "::SECOND.TXT"), second));
    EXPECT_TRUE(same_bytes(mtype(tool_image, "::FIRST.TXT"), again));
    EXPECT_EQ(check(), "");
}

// The table changes while a file is being written: the write that would
// take clusters from the table it read fails, and nothing of it is kept.
TEST_P(ImageDrive, a_table_changed_in_the_middle_of_a_request_fails_it)
{
    ASSERT_EQ(mount(), "");
    Dos& dos = t.machine.dos;
    OpenResult opened = dos.open("D:\\BIG.BIN", FileMode::write_binary);
    ASSERT_TRUE(opened.ok());
    // Enough to reach the disk at once, past the file's buffer.
    ASSERT_EQ(opened.file.write(patterned(100000, 'b')), DosError::none);
    const std::string theirs = patterned(3000, 't');
    testing::put_file(tool_image, "::THEIRS.TXT", theirs);
    // This write needs more clusters, but the table the open file works from no longer matches the
    // one on disk, where THEIRS.TXT now has its own. Which error comes back is left open; it only
    // must not succeed.
    const DosError more = opened.file.write(patterned(200000, 'm'));
    EXPECT_NE(more, DosError::none);
    // The file is ended on both paths, so that the checks below look at a finished state even if
    // the expectation above failed. After an error it must be discarded, not closed, to give back
    // the clusters of its first 100000 bytes.
    if (more == DosError::none)
        EXPECT_EQ(opened.file.close(), DosError::none);
    else
        opened.file.discard();

    EXPECT_TRUE(same_bytes(mtype(tool_image, "::THEIRS.TXT"), theirs));
    // Compared inside EXPECT_TRUE, so that a failure does not print the whole file.
    EXPECT_TRUE(mtype(tool_image, "::BIG.BIN") == "(missing)");
    EXPECT_EQ(check(), "");
    // The next request starts from the table as it is now.
    ASSERT_EQ(write_file(dos, "D:\\AFTER.TXT", patterned(4000, 'z')), DosError::none);
    EXPECT_TRUE(same_bytes(mtype(tool_image, "::THEIRS.TXT"), theirs));
    EXPECT_EQ(check(), "");
}

// A file given up after another writer changed the table gives back its
// clusters in the table as it is now, not as it was read.
TEST_P(ImageDrive, a_file_given_up_after_another_writer_gives_back_only_its_own_clusters)
{
    ASSERT_EQ(mount(), "");
    OpenResult opened = t.machine.dos.open("D:\\GIVEN.UP", FileMode::write_binary);
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(opened.file.write(patterned(100000, 'g')), DosError::none);
    const std::string theirs = patterned(3000, 't');
    testing::put_file(tool_image, "::THEIRS.TXT", theirs);
    // With clusters of 512 bytes, the file has 196 to give back. Writing the table back as it was
    // first read would free them but also wipe the 6 of THEIRS.TXT; leaving the table alone would
    // leave the 196 lost. check() and the comparison above it catch one case each.
    opened.file.discard();

    EXPECT_TRUE(same_bytes(mtype(tool_image, "::THEIRS.TXT"), theirs));
    EXPECT_EQ(check(), "");
}

// Each TEST_P above runs once for each row. The partitioned rows repeat FAT16 and FAT32 with the
// volume away from the start of the file.
INSTANTIATE_TEST_SUITE_P(Kinds, ImageDrive,
                         ::testing::Values(Kind{FatSize::fat12, Partitioned::no, "fat12"},
                                           Kind{FatSize::fat16, Partitioned::no, "fat16"},
                                           Kind{FatSize::fat32, Partitioned::no, "fat32"},
                                           Kind{FatSize::fat16, Partitioned::yes, "fat16_partitioned"},
                                           Kind{FatSize::fat32, Partitioned::yes, "fat32_partitioned"}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zuz::platform

namespace zuz::platform {
namespace {

// A damaged volume fails the requests that meet the damage as a general
// failure, and nothing is written: its other files stay usable.
class DamagedImage : public ::testing::Test {
protected:
    // FOO.TXT is put in first so that it gets the first two data clusters, which the tests damage
    // by number. The finished image is then held in bytes: tests edit that copy, and nothing
    // reaches the file until mount_and_read writes it out.
    void SetUp() override
    {
        image = t.temp_root + "/damaged.img";
        testing::make_image(image, FatSize::fat12);
        testing::put_file(image, "::FOO.TXT", std::string(1024, 'f'));  // clusters 2 and 3
        testing::put_file(image, "::GOOD.TXT", "good");
        testing::run_tool({"mmd", "-i", image, "::SUB"});
        std::ifstream in(image, std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        bytes = read.str();
    }
    // Takes a name as a directory stores it, eleven characters padded with blanks and without a
    // dot, and returns the offset of its entry or npos. The search starts at sector 19, where the
    // root directory of this image begins: one boot sector and two tables of nine sectors come
    // before it.
    std::size_t entry_of(std::string_view stored) const { return bytes.find(stored, 19 * 512); }
    // FAT12 entries in both FATs.
    void set_fat(std::uint32_t cluster, std::uint32_t value)
    {
        // The tables start at sector 1 and sector 10. Both are changed alike, so that the damage
        // is in the chain and not in a difference between the copies.
        for (const std::size_t fat : {std::size_t{512}, std::size_t{512 + 9 * 512}}) {
            // An entry takes a byte and a half, so cluster 2 starts at byte 3 of the table and
            // cluster 3 in the middle of byte 4.
            auto* at = reinterpret_cast<std::uint8_t*>(bytes.data() + fat + cluster + cluster / 2);
            if (cluster % 2 != 0) {
                // An odd cluster has the high half of the first byte and all of the second. For
                // set_fat(3, 2) the high half of byte 4 becomes 2 and byte 5 becomes 0, while the
                // low half of byte 4, part of cluster 2's entry, is kept.
                at[0] = static_cast<std::uint8_t>((at[0] & 0x0F) | ((value << 4) & 0xF0));
                at[1] = static_cast<std::uint8_t>(value >> 4);
            } else {
                // An even cluster has all of the first byte and the low half of the second. For
                // set_fat(2, 0xFFF) byte 3 becomes 0xFF and the low half of byte 4 becomes 0xF,
                // while its high half stays with cluster 3.
                at[0] = static_cast<std::uint8_t>(value);
                at[1] = static_cast<std::uint8_t>((at[1] & 0xF0) | ((value >> 8) & 0x0F));
            }
        }
    }
    // Writes the edited bytes out, mounts them and returns the error of opening the path. The
    // drive letter in the path is replaced: the first call in a test uses D, the second E,
    // whatever the caller wrote. Later requests in the test must name the drive of the call they
    // mean.
    DosError mount_and_read(std::string_view path)
    {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before it is mounted.
        std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
        // Each state of the image on a drive of its own.
        const char letter = static_cast<char>('D' + mounts++);
        EXPECT_EQ(t.machine.dos.mount_image(letter, image, 0, DriveKind::fixed), "");
        t.machine.dos.set_critical_error_handler(
            [&](std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t) {
                codes.push_back(code & 0xFF);
                return CriticalAction::fail;
            });
        return t.machine.dos.open(std::string(1, letter) + std::string(path.substr(1)), FileMode::read_binary).error;
    }

    TestMachine t;
    std::string image;
    std::string bytes;
    std::vector<std::uint16_t> codes;
    int mounts = 0;
};

TEST_F(DamagedImage, a_chain_that_loops_is_a_general_failure)
{
    // Cluster 2 already leads to 3, so the chain now runs 2, 3, 2 without end.
    set_fat(3, 2);
    EXPECT_EQ(mount_and_read("D:\\FOO.TXT"), DosError::fail_on_critical_error);
    // The damage is found when the file is opened, before any read, and is reported exactly once.
    EXPECT_EQ(codes, std::vector<std::uint16_t>{critical_error::general_failure});
    // Deleting frees the chain, so the loop has to be noticed before the first entry is changed.
    // The comparison below would show even one freed cluster.
    EXPECT_EQ(t.machine.dos.remove_file("D:\\FOO.TXT"), DosError::fail_on_critical_error);
    std::stringstream now;
    now << std::ifstream(image, std::ios::binary).rdbuf();
    EXPECT_TRUE(now.str() == bytes) << "nothing is written";
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(t.machine.dos, "D:\\GOOD.TXT", error), "good");
}

TEST_F(DamagedImage, a_chain_that_ends_too_soon_or_meets_a_free_cluster_is_a_general_failure)
{
    // An end mark after one cluster leaves 512 bytes of chain for a file whose entry says 1024.
    // The value 0 used next marks a free cluster, which no chain may lead to.
    set_fat(2, 0xFFF);
    EXPECT_EQ(mount_and_read("D:\\FOO.TXT"), DosError::fail_on_critical_error);
    set_fat(2, 0);
    EXPECT_EQ(mount_and_read("D:\\FOO.TXT"), DosError::fail_on_critical_error);
}

TEST_F(DamagedImage, entries_beyond_the_end_mark_stay_beyond_it)
{
    // FOO.TXT ends the directory now; GOOD.TXT and SUB stand stale after it.
    const std::size_t foo = entry_of("FOO     TXT");
    ASSERT_NE(foo, std::string::npos);
    // A zero in the first byte of an entry ends the directory there.
    bytes[foo] = '\0';
    // Called to write the image out and mount it as D. Whether the open succeeds does not matter
    // here.
    mount_and_read("D:\\FOO.TXT");
    // The new entry goes where the end mark stood, so a new mark has to follow it. Without one,
    // the old GOOD.TXT entry would come back to life.
    ASSERT_EQ(write_file(t.machine.dos, "D:\\NEW.TXT", "new"), DosError::none);
    const std::string listing = testing::list_directory(image, "::");
    EXPECT_NE(listing.find("NEW"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("GOOD"), std::string::npos) << listing;
}

TEST_F(DamagedImage, a_cluster_outside_the_volume_is_a_general_failure)
{
    const std::size_t entry = entry_of("FOO     TXT");
    ASSERT_NE(entry, std::string::npos);
    // Bytes 26 and 27 of an entry hold the first cluster, low byte first: 0xF0 and 0x0F make
    // 0x0FF0, or 4080. That is below the end marks, which start at 0xFF8, so it reads as a cluster
    // number.
    bytes[entry + 26] = static_cast<char>(0xF0);
    bytes[entry + 27] = static_cast<char>(0x0F);  // cluster 4080 of 2847
    EXPECT_EQ(mount_and_read("D:\\FOO.TXT"), DosError::fail_on_critical_error);
    // A directory whose own chain loops cannot be listed.
    const std::size_t sub = entry_of("SUB        ");
    ASSERT_NE(sub, std::string::npos);
    // The low byte is enough, as SUB is made right after two small files and gets a low cluster
    // number.
    const std::uint32_t sub_cluster = static_cast<std::uint8_t>(bytes[sub + 26]);
    set_fat(sub_cluster, sub_cluster);
    // X.TXT does not exist, so a sound SUB would give an ordinary not-found error. The critical
    // error shows that the loop itself was met.
    EXPECT_EQ(mount_and_read("D:\\SUB\\X.TXT"), DosError::fail_on_critical_error);
    // E is the drive of the second mount. The root directory is sound, so a new file can still be
    // made beside the damaged ones.
    EXPECT_EQ(write_file(t.machine.dos, "E:\\NEW.TXT", "new"), DosError::none);
}

}  // namespace
}  // namespace zuz::platform

namespace zuz::platform {
namespace {

TEST(ImageDiskChange, a_file_open_on_a_disk_taken_out_never_reads_the_next_disk)
{
    TestMachine t;
    const std::string image = t.temp_root + "/a.img";
    const std::string other = t.temp_root + "/other.img";
    testing::make_image(image, FatSize::fat12);
    testing::make_image(other, FatSize::fat12);
    testing::put_file(image, "::FILE.TXT", "first disk");
    testing::put_file(other, "::FILE.TXT", "second disk");
    Dos& dos = t.machine.dos;
    ASSERT_EQ(dos.mount_image('A', image, 0, DriveKind::diskette), "");
    OpenResult opened = dos.open("A:\\FILE.TXT", FileMode::read_binary);
    ASSERT_TRUE(opened.ok());
    // The path now leads to the second disk's file, while opened still belongs to the first.
    std::filesystem::rename(other, image);
    DosError error = DosError::none;
    EXPECT_EQ(read_dos_file(dos, "A:\\FILE.TXT", error), "second disk");
    char buffer[32];
    const DosFile::ReadResult got = opened.file.read(buffer, sizeof buffer);
    // The read may fail or give the first disk's bytes; both are accepted. The string is built
    // with the count because the buffer has no terminating zero.
    EXPECT_NE(std::string(buffer, got.count), "second disk");
}

// The volume itself, below the DOS layer: a new file written past its
// end, as a host's files can be.
TEST(ImageVolume, a_write_past_the_end_leaves_zeros_between)
{
    TestMachine t;
    const std::string image = t.temp_root + "/d.img";
    testing::make_image(image, FatSize::fat12);
    testing::put_file(image, "::JUNK.DAT", std::string(4000, 'j'));
    ASSERT_EQ(testing::run_tool({"mdel", "-i", image, "::JUNK.DAT"}).status, 0);  // free clusters with old bytes
    PosixFileSystem posix;
    image::OpenedImage opened = image::open_image(posix, image, 0);
    ASSERT_EQ(opened.error, "");
    image::FatVolume& volume = *opened.volume;
    image::FatVolume::File file;
    // A staged file has no name yet; commit enters it in a directory. drop comes after that and
    // must leave the committed file in place.
    ASSERT_EQ(volume.stage(false, file), 0);
    EXPECT_EQ(volume.write(file, "ab", 2), 2);
    // Bytes 2 to 2999 are never written, which makes the 2998 zeros expected below. If the reused
    // clusters were not cleared, the j's of JUNK.DAT would show there.
    EXPECT_EQ(volume.seek(file, 3000, SEEK_SET), 3000);
    EXPECT_EQ(volume.write(file, "z", 1), 1);
    EXPECT_EQ(volume.commit(file, volume.root(), "GAP.DAT", false), 0);
    volume.drop(file);
    // The descriptor from open_image is closed here by the caller, once the volume has no more
    // work to do.
    posix.close(opened.image_fd);
    EXPECT_EQ(mtype(image, "::GAP.DAT"), "ab" + std::string(2998, '\0') + "z");
    EXPECT_EQ(testing::check_volume(image), "");
}

// Within one request the volume reads a directory once; what it writes
// there is seen by what it asks next, also where a directory grew by a
// cluster (the FAT32 volume's root of sixteen entries a cluster, filled).
TEST(ImageVolume, what_a_request_writes_it_reads_back_before_the_next)
{
    for (const FatSize size : {FatSize::fat12, FatSize::fat32}) {
        SCOPED_TRACE(size == FatSize::fat12 ? "fat12" : "fat32");
        TestMachine t;
        const std::string image = t.temp_root + "/d.img";
        testing::make_image(image, size);
        for (int i = 0; i < 14; ++i)
            testing::put_file(image, "::F" + std::to_string(i) + ".TXT", "f");
        PosixFileSystem posix;
        image::OpenedImage opened = image::open_image(posix, image, 0);
        ASSERT_EQ(opened.error, "");
        image::FatVolume& volume = *opened.volume;
        // Called once for the whole sequence, so every lookup below has to reflect the changes
        // made before it without a fresh start.
        volume.begin_request();
        const image::FatVolume::Directory root = volume.root();
        std::vector<image::FatVolume::Entry> entries;
        ASSERT_EQ(volume.list(root, entries), 0);
        const std::size_t before = entries.size();
        for (const char* name : {"SUB", "SUB2", "SUB3"})
            ASSERT_EQ(volume.make_directory(root, name), 0) << name;
        // The same vector is used again: list replaces its contents, or the count below would
        // include the earlier entries twice.
        ASSERT_EQ(volume.list(root, entries), 0);
        EXPECT_EQ(entries.size(), before + 3);
        image::FatVolume::Directory sub;
        // With the 14 files, SUB and SUB2 make 16 entries, so on FAT32 SUB3 at the latest lies in
        // the cluster the root grew by.
        ASSERT_EQ(volume.enter(root, "SUB3", sub), 0);
        image::FatVolume::File file;
        ASSERT_EQ(volume.stage(false, file), 0);
        EXPECT_EQ(volume.write(file, "new", 3), 3);
        EXPECT_EQ(volume.commit(file, sub, "NEW.TXT", false), 0);
        volume.drop(file);
        image::FatVolume::Entry entry;
        EXPECT_EQ(volume.look_up(sub, "NEW.TXT", entry), 0);
        // Moves the file over an existing one in another directory. This also empties SUB3, which
        // is removed next.
        EXPECT_EQ(volume.rename(sub, "NEW.TXT", root, "F0.TXT"), 0);
        EXPECT_EQ(volume.look_up(sub, "NEW.TXT", entry), -ENOENT);
        EXPECT_EQ(volume.remove(root, "SUB3", true), 0);
        EXPECT_EQ(volume.enter(root, "SUB3", sub), -ENOENT);
        posix.close(opened.image_fd);
        EXPECT_EQ(mtype(image, "::F0.TXT"), "new");
        EXPECT_EQ(testing::check_volume(image), "");
    }
}

// Two runs never write one image at once: the drive's lock is the image
// file's, whichever drive letter or partition reaches it.
TEST(ImageVolume, an_image_that_another_run_holds_is_not_written)
{
    TestMachine t;
    const std::string image = t.temp_root + "/shared.img";
    testing::make_image(image, FatSize::fat12);
    Dos& first = t.machine.dos;
    ASSERT_EQ(first.mount_image('D', image, 0, DriveKind::fixed), "");
    // The returned lock object is gone at the end of this statement, yet the second Dos is refused
    // below: the first one goes on holding the image.
    EXPECT_EQ(first.lock_drive('D').error, DosError::none);
    Screen screen;
    PosixFileSystem posix;
    // A second Dos with its own file system plays the other run inside the same process. The lock
    // must therefore conflict between two separate opens, which ordinary fcntl record locks do not
    // do within one process.
    Dos second(screen, posix);
    // Mounting a held image works; the refusal comes when the drive is locked or written.
    ASSERT_EQ(second.mount_image('E', image, 0, DriveKind::fixed), "");
    const Dos::DriveLock held = second.lock_drive('E');
    EXPECT_EQ(held.error, DosError::sharing_violation);
    EXPECT_EQ(write_file(second, "E:\\X.TXT", "x"), DosError::sharing_violation);
    EXPECT_EQ(mtype(image, "::X.TXT"), "(missing)");
    EXPECT_EQ(write_file(first, "D:\\X.TXT", "x"), DosError::none);
}

}  // namespace
}  // namespace zuz::platform
