// An image that is written through more than one drive: two letters of one
// run on the same volume, or another run on the same diskette image. No
// cluster is handed out twice, and FAT32's count of free clusters is never
// left stale; fsck.fat -n and mtools have the last word.
// (A tool writing the image between requests or during one is in
// image_drive_test.cpp, on every kind of volume.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/dos/dos.h"
#include "platform/pc/screen.h"
#include "image_test_files.h"
#include "support/fat_tools.h"
#include "support/temporary_folder.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FatSize;
using testing::Partitioned;
using testing::TestMachine;

std::string dos_bytes(Dos& dos, std::string_view path)
{
    DosError error = DosError::none;
    std::string bytes = read_dos_file(dos, path, error);
    return error == DosError::none ? bytes : "(cannot read)";
}

// Two letters of one run on one volume, the second named in another way.
struct TwoLetters {
    const char* name;
    int c_partition;
    bool d_through_a_link;  // D: names the image by a second hard link
    int d_partition;
};

class OneVolumeTwoLetters : public ::testing::TestWithParam<TwoLetters> {};

TEST_P(OneVolumeTwoLetters, never_share_a_cluster)
{
    TestMachine t;
    const std::string image = t.temp_root + "/c.img";
    testing::make_image(image, FatSize::fat16, Partitioned::yes);
    const std::string tool_image = testing::mtools_image(image, Partitioned::yes);
    testing::put_file(tool_image, "::CONFIG.SYS", "FILES=20\r\n");
    std::string d_image = image;
    if (GetParam().d_through_a_link) {
        d_image = t.temp_root + "/other-name.img";
        ASSERT_EQ(::link(image.c_str(), d_image.c_str()), 0);
    }
    // A machine of its own, whose C: is the image.
    Screen screen;
    Dos fresh(screen, t.host);
    ASSERT_EQ(fresh.mount_image('C', image, GetParam().c_partition, DriveKind::fixed), "");
    ASSERT_EQ(fresh.mount_image('D', d_image, GetParam().d_partition, DriveKind::fixed), "");
    // One lock for both letters, as a run takes them at its start; another
    // run gets neither.
    EXPECT_EQ(fresh.lock_drive('C').error, DosError::none);
    EXPECT_EQ(fresh.lock_drive('D').error, DosError::none);
    {
        Screen other_screen;
        Dos other(other_screen, t.host);
        ASSERT_EQ(other.mount_image('C', d_image, GetParam().d_partition, DriveKind::fixed), "");
        EXPECT_EQ(other.lock_drive('C').error, DosError::sharing_violation);
    }
    // C: has read the table before D: takes clusters from it.
    EXPECT_EQ(dos_bytes(fresh, "C:\\CONFIG.SYS"), "FILES=20\r\n");
    ASSERT_EQ(fresh.make_directory("D:\\ZUZ"), DosError::none);
    const std::string cgi = patterned(9000, 'g');
    ASSERT_EQ(write_file(fresh, "D:\\ZUZ\\CGI.CFG", cgi), DosError::none);
    const std::string config = patterned(7000, 'c');
    ASSERT_EQ(write_file(fresh, "C:\\CONFIG.SYS", config), DosError::none);
    // Each letter sees what the other wrote.
    EXPECT_TRUE(same_bytes(dos_bytes(fresh, "C:\\ZUZ\\CGI.CFG"), cgi));
    EXPECT_TRUE(same_bytes(dos_bytes(fresh, "D:\\CONFIG.SYS"), config));

    EXPECT_TRUE(same_bytes(mtype(tool_image, "::CONFIG.SYS"), config));
    EXPECT_TRUE(same_bytes(mtype(tool_image, "::ZUZ/CGI.CFG"), cgi));
    EXPECT_EQ(testing::check_volume(image, testing::Lost::refused, 1024 * 1024), "");
}

INSTANTIATE_TEST_SUITE_P(Names, OneVolumeTwoLetters,
                         ::testing::Values(TwoLetters{"the_same_partition", 1, false, 1},
                                           TwoLetters{"the_first_partition_by_default", 1, false, 0},
                                           TwoLetters{"another_link_to_the_image", 0, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OneVolume, stays_with_one_letter_when_the_disk_leaves_the_other)
{
    TestMachine t;
    const std::string image = t.temp_root + "/a.img";
    testing::make_image(image, FatSize::fat12);
    testing::put_file(image, "::README.TXT", "read me");
    Dos& dos = t.machine.dos;
    ASSERT_EQ(dos.mount_image('A', image, 0, DriveKind::diskette), "");
    ASSERT_EQ(dos.mount_image('B', image, 0, DriveKind::diskette), "");
    EXPECT_EQ(dos_bytes(dos, "A:\\README.TXT"), "read me");
    EXPECT_EQ(dos_bytes(dos, "B:\\README.TXT"), "read me");
    dos.set_disk_inserted('A', false);
    const std::string bytes = patterned(5000, 'b');
    ASSERT_EQ(write_file(dos, "B:\\AFTER.TXT", bytes), DosError::none);
    EXPECT_TRUE(same_bytes(dos_bytes(dos, "B:\\AFTER.TXT"), bytes));
    dos.set_disk_inserted('A', true);
    EXPECT_TRUE(same_bytes(dos_bytes(dos, "A:\\AFTER.TXT"), bytes));
    EXPECT_TRUE(same_bytes(mtype(image, "::AFTER.TXT"), bytes));
    EXPECT_EQ(testing::check_volume(image), "");
}

TEST(OtherRuns, a_diskette_image_written_by_another_run_is_read_again)
{
    TestMachine x;
    const std::string image = x.temp_root + "/a.img";
    testing::make_image(image, FatSize::fat12);
    testing::put_file(image, "::README.TXT", patterned(3000, 'r'));
    ASSERT_EQ(x.machine.dos.mount_image('A', image, 0, DriveKind::diskette), "");
    EXPECT_TRUE(same_bytes(dos_bytes(x.machine.dos, "A:\\README.TXT"), patterned(3000, 'r')));
    const std::string settings = patterned(5000, 's');
    {
        // Another run, with a C: of its own, writes the same diskette and
        // ends (which lets go of its lock).
        TestMachine y;
        ASSERT_EQ(y.machine.dos.mount_image('A', image, 0, DriveKind::diskette), "");
        ASSERT_EQ(write_file(y.machine.dos, "A:\\RADOVIVI.SET", settings), DosError::none);
    }
    const std::string saved = patterned(6000, 'a');
    ASSERT_EQ(write_file(x.machine.dos, "A:\\AUTO.SAV", saved), DosError::none);

    EXPECT_TRUE(same_bytes(mtype(image, "::RADOVIVI.SET"), settings));
    EXPECT_TRUE(same_bytes(mtype(image, "::AUTO.SAV"), saved));
    EXPECT_TRUE(same_bytes(mtype(image, "::README.TXT"), patterned(3000, 'r')));
    EXPECT_EQ(testing::check_volume(image), "");
}

// The real host, with a moment for another writer: `after_read` runs after
// each read of exactly `watched_bytes` at `watched_offset` of a file.
class WatchedHost final : public HostFileSystem {
public:
    std::uint64_t watched_offset = 0;
    std::size_t watched_bytes = 0;
    std::function<void()> after_read;

    int open_folder(const std::string& folder, FinalLink link) override { return m_host.open_folder(folder, link); }
    int entry_status(int fd, const std::string& name, HostStatus& status) override
    {
        return m_host.entry_status(fd, name, status);
    }
    int reopen(int fd) override { return m_host.reopen(fd); }
    int open_at(int fd, const std::string& name, int flags, mode_t mode) override
    {
        return m_host.open_at(fd, name, flags, mode);
    }
    int open_unnamed(int fd, mode_t mode) override { return m_host.open_unnamed(fd, mode); }
    int list(int fd, std::vector<HostEntry>& entries) override { return m_host.list(fd, entries); }
    int make_directory(int fd, const std::string& name) override { return m_host.make_directory(fd, name); }
    int unlink(int fd, const std::string& name, int flags) override { return m_host.unlink(fd, name, flags); }
    int rename(int from_fd, const std::string& from, int to_fd, const std::string& to, Replace replace) override
    {
        return m_host.rename(from_fd, from, to_fd, to, replace);
    }
    int link(int fd, int to_fd, const std::string& to) override { return m_host.link(fd, to_fd, to); }
    ssize_t read(int fd, void* buffer, std::size_t size) override
    {
        const off_t at = m_host.seek(fd, 0, SEEK_CUR);
        const ssize_t result = m_host.read(fd, buffer, size);
        if (after_read && at == static_cast<off_t>(watched_offset) && size == watched_bytes)
            after_read();
        return result;
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override { return m_host.write(fd, buffer, size); }
    off_t seek(int fd, off_t offset, int whence) override { return m_host.seek(fd, offset, whence); }
    int sync(int fd) override { return m_host.sync(fd); }
    int file_status(int fd, HostStatus& status) override { return m_host.file_status(fd, status); }
    int change_mode(int fd, mode_t mode) override { return m_host.change_mode(fd, mode); }
    int set_modified_time(int fd, const timespec& time) override { return m_host.set_modified_time(fd, time); }
    int try_lock(int fd) override { return m_host.try_lock(fd); }
    int close(int fd) override { return m_host.close(fd); }

private:
    PosixFileSystem m_host;
};

// mcopy puts a file in the root just after the installer has read the
// root to place a new entry there: the slot it found free is taken when it
// comes to write it, and the request fails rather than write over it.
TEST(OtherWriters, a_directory_changed_in_the_middle_of_a_request_fails_it)
{
    testing::TemporaryFolder folder;
    const std::string image = folder.path() + "/a.img";
    testing::make_image(image, FatSize::fat12);
    WatchedHost host;
    // The root of a 1.44 MB diskette: after the boot sector and two FATs
    // of nine sectors, 224 entries.
    host.watched_offset = 19 * 512;
    host.watched_bytes = 224 * 32;
    Screen screen;
    Dos dos(screen, host);
    ASSERT_EQ(dos.mount_image('A', image, 0, DriveKind::fixed), "");
    OpenResult opened = dos.open("A:\\OURS.TXT", FileMode::write_binary);
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(opened.file.write(patterned(3000, 'o')), DosError::none);
    int copies = 0;
    host.after_read = [&] {
        if (copies < 4)
            testing::put_file(image, "::THEIRS" + std::to_string(copies++) + ".TXT", "theirs");
    };
    EXPECT_NE(opened.file.close(), DosError::none);
    host.after_read = nullptr;

    ASSERT_GT(copies, 0);
    for (int i = 0; i < copies; ++i)
        EXPECT_EQ(mtype(image, "::THEIRS" + std::to_string(i) + ".TXT"), "theirs");
    EXPECT_EQ(testing::check_volume(image), "");
}

// A file is given its name when it is closed, which may be long after the
// request that opened it read the directory: another writer renames a file
// to that name meanwhile, in that file's own entry, and the closed file
// takes the name in its place rather than beside it in a free entry. (The
// file is left empty: a write reads the directory again anyway.)
TEST(OtherWriters, a_name_taken_while_a_file_is_open_is_seen_when_it_is_closed)
{
    testing::TemporaryFolder folder;
    const std::string image = folder.path() + "/a.img";
    testing::make_image(image, FatSize::fat12);
    for (const char* name : {"::FIRST.TXT", "::FREED.TXT", "::THEIRS.TXT"})
        testing::put_file(image, name, "theirs");
    ASSERT_EQ(testing::run_tool({"mdel", "-i", image, "::FREED.TXT"}).status, 0);  // a free entry before theirs
    PosixFileSystem host;
    Screen screen;
    Dos dos(screen, host);
    ASSERT_EQ(dos.mount_image('A', image, 0, DriveKind::fixed), "");
    ASSERT_EQ(write_file(dos, "A:\\FIRST.TXT", "ours"), DosError::none);  // the run holds the drive
    OpenResult opened = dos.open("A:\\NEW.TXT", FileMode::write_binary);
    ASSERT_TRUE(opened.ok());
    {
        // Renamed in its own entry, the third of the root, as DOS renames.
        std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(19 * 512 + 2 * 32);
        out.write("NEW     TXT", 11);
    }
    EXPECT_EQ(opened.file.close(), DosError::none);

    EXPECT_EQ(mtype(image, "::NEW.TXT"), "");
    const std::string listing = testing::list_directory(image, "::");
    EXPECT_EQ(listing.find("NEW"), listing.rfind("NEW")) << listing;
    EXPECT_EQ(testing::check_volume(image), "");
}

// FAT32's count of free clusters, in FSInfo (sector 1 of an mkfs.fat
// volume), as the image holds it.
std::uint32_t free_count(const std::string& image)
{
    std::ifstream in(image, std::ios::binary);
    in.seekg(512 + 0x1E8);
    unsigned char bytes[4] = {};
    in.read(reinterpret_cast<char*>(bytes), 4);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

void set_free_count(const std::string& image, std::uint32_t count)
{
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(512 + 0x1E8);
    const char bytes[4] = {static_cast<char>(count), static_cast<char>(count >> 8), static_cast<char>(count >> 16),
                           static_cast<char>(count >> 24)};
    out.write(bytes, 4);
}

TEST(OtherWriters, a_free_count_that_another_writer_sets_again_is_marked_unknown_again)
{
    TestMachine t;
    const std::string image = t.temp_root + "/c.img";
    testing::make_image(image, FatSize::fat32);
    ASSERT_EQ(t.machine.dos.mount_image('D', image, 0, DriveKind::fixed), "");
    ASSERT_EQ(write_file(t.machine.dos, "D:\\FIRST.TXT", patterned(3000, 'f')), DosError::none);
    EXPECT_EQ(free_count(image), 0xFFFFFFFFu);
    // A system that keeps the count counts again, between two requests.
    const std::uint32_t counted = 80000;
    set_free_count(image, counted);
    ASSERT_EQ(write_file(t.machine.dos, "D:\\SECOND.TXT", patterned(3000, 's')), DosError::none);
    EXPECT_EQ(free_count(image), 0xFFFFFFFFu) << "the count of free clusters is stale";
    EXPECT_EQ(testing::check_volume(image), "");
}

}  // namespace
}  // namespace zuz::platform
