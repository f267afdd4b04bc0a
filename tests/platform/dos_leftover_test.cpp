// What a run that is killed while it writes leaves on a drive: nothing,
// where the host has unnamed files; otherwise a hidden file, which the next
// mount of the drive removes, unless a run still writing it holds its lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/faulty_file_system.h"
#include "platform/screen.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::FaultyFileSystem;
using testing::TestMachine;
using Names = std::vector<std::string>;

enum class NewFiles { unnamed, hidden };

// In a child process: mounts `folder` as C:, writes most of C:\DATA.BIN and
// is killed before the file is closed.
void killed_while_writing(const std::string& folder, NewFiles kind)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Screen screen;
        PosixFileSystem posix;
        FaultyFileSystem host(posix);
        if (kind == NewFiles::hidden)
            host.refuse_unnamed_files();
        Dos dos(screen, host);
        if (dos.mount('C', folder, DriveKind::fixed) != DosError::none)
            ::_exit(1);
        OpenResult opened = dos.open("C:\\DATA.BIN", FileMode::write_binary);
        if (!opened.ok())
            ::_exit(1);
        // More than a buffer's worth: it reaches the host file at once.
        opened.file.write(std::string(100000, 'n'));
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not get to the write";
}

TEST(DosLeftovers, a_run_killed_while_writing_an_unnamed_file_leaves_nothing)
{
    TestMachine t;
    t.write_host_file('C', "DATA.BIN", "old");
    killed_while_writing(t.host_path('C'), NewFiles::unnamed);
    EXPECT_EQ(t.host_entries('C'), Names{"DATA.BIN"});
    EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), "old");
}

TEST(DosLeftovers, the_hidden_file_of_a_killed_run_goes_when_the_drive_is_mounted_again)
{
    TestMachine t;
    t.write_host_file('C', "DATA.BIN", "old");
    killed_while_writing(t.host_path('C'), NewFiles::hidden);
    ASSERT_EQ(t.host_entries('C').size(), 2u);

    t.mount_fixed('D');
    ASSERT_EQ(t.machine.dos.make_directory("D:\\SUB"), DosError::none);
    Screen screen;
    PosixFileSystem host;
    Dos next_run(screen, host);
    ASSERT_EQ(next_run.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    EXPECT_EQ(t.host_entries('C'), Names{"DATA.BIN"});
    EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), "old");
}

// Only this program's hidden files that no one is writing go, in folders a
// DOS path reaches; nothing else is touched.
TEST(DosLeftovers, the_sweep_at_mount_takes_only_stale_hidden_files_of_this_program)
{
    TestMachine t;
    const std::string stale = ".zuz-a1b2c3";
    for (const char* folder : {"", "CP10/", "CP10/zuz/", "Long folder name/", ".hidden/"}) {
        t.make_host_directory('C', std::string(folder) + ".");
        t.write_host_file('C', std::string(folder) + stale, "stale");
    }
    t.write_host_file('C', ".zuz-notmine", "kept");
    t.write_host_file('C', ".zuz-ABCDEF", "kept");
    t.write_host_file('C', ".zuz-d4e5f6", "being written");
    ASSERT_EQ(::mkfifo(t.host_path('C', ".zuz-fifo00").c_str(), 0666), 0);
    // Another run still writing its file holds the file's lock.
    const int writer = ::open(t.host_path('C', ".zuz-d4e5f6").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    Screen screen;
    PosixFileSystem host;
    Dos next_run(screen, host);
    ASSERT_EQ(next_run.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    ::close(writer);

    EXPECT_EQ(t.host_entries('C'), (Names{".hidden", ".zuz-ABCDEF", ".zuz-d4e5f6", ".zuz-fifo00", ".zuz-notmine",
                                          "CP10", "Long folder name"}));
    EXPECT_EQ(t.host_entries('C', "CP10"), Names{"zuz"});
    EXPECT_EQ(t.host_entries('C', "CP10/zuz"), Names{});
    EXPECT_EQ(t.host_entries('C', "Long folder name"), Names{stale});
    EXPECT_EQ(t.host_entries('C', ".hidden"), Names{stale});
}

TEST(DosLeftovers, a_diskette_is_swept_when_it_goes_in)
{
    TestMachine t;
    t.mount_diskette('A', testing::Disk::out);
    t.insert_disk('A');
    t.write_host_file('A', ".zuz-a1b2c3", "stale");
    EXPECT_EQ(t.machine.dos.change_directory("A:\\"), DosError::none);
    EXPECT_EQ(t.host_entries('A'), Names{});
}

}  // namespace
}  // namespace zuz::platform
