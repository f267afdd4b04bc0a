// What a run that is killed while it writes leaves on a drive: nothing,
// where the host has unnamed files; otherwise a hidden file, which the next
// run's first change of the drive removes, unless a run still writing it
// holds its lock. A run that only reads a drive changes nothing on it.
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

#include "platform/dos/dos.h"
#include "support/faulty_file_system.h"
#include "platform/pc/screen.h"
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

// Another run on the drive folder, on the real host.
struct NextRun {
    explicit NextRun(const std::string& folder, DriveKind kind = DriveKind::fixed)
    {
        EXPECT_EQ(dos.mount('C', folder, kind), DosError::none);
        dos.set_own_temporaries({"rorevuva.tmp"});
    }

    // Everything a run does that only reads the drive.
    void only_read()
    {
        EXPECT_EQ(dos.change_directory("C:\\"), DosError::none);
        OpenResult opened = dos.open("C:\\DATA.BIN", FileMode::read_binary);
        if (opened.ok())
            opened.file.close();
        dos.open("C:\\NOTHERE.TXT", FileMode::read_text);
        dos.change_directory("C:\\CP10");
        dos.change_directory("C:\\");
    }
    // A change that leaves no file: a file opened for writing and dropped.
    void first_change()
    {
        OpenResult opened = dos.open("C:\\NEW.TXT", FileMode::write_text);
        ASSERT_TRUE(opened.ok());
        opened.file.discard();
    }

    Screen screen;
    PosixFileSystem host;
    Dos dos{screen, host};
};

TEST(DosLeftovers, a_run_killed_while_writing_an_unnamed_file_leaves_nothing)
{
    TestMachine t;
    t.write_host_file('C', "DATA.BIN", "old");
    killed_while_writing(t.host_path('C'), NewFiles::unnamed);
    EXPECT_EQ(t.host_entries('C'), Names{"DATA.BIN"});
    EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), "old");
}

TEST(DosLeftovers, the_hidden_file_of_a_killed_run_goes_at_the_next_runs_first_change_not_before)
{
    TestMachine t;
    t.write_host_file('C', "DATA.BIN", "old");
    killed_while_writing(t.host_path('C'), NewFiles::hidden);
    const Names left = t.host_entries('C');
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(".zuz-install-") && left[0].ends_with(".part")) << left[0];

    NextRun next(t.host_path('C'));
    next.only_read();
    EXPECT_EQ(t.host_entries('C'), left) << "a run that only reads changed the drive";
    next.first_change();
    EXPECT_EQ(t.host_entries('C'), Names{"DATA.BIN"});
    EXPECT_EQ(t.read_host_file('C', "DATA.BIN"), "old");
}

// Only this program's hidden files that no one is writing go, in folders a
// DOS path reaches; nothing else is touched, the users' own dot files
// (".zuz-abc123", the names of an older version included) least of all.
TEST(DosLeftovers, the_sweep_takes_only_stale_hidden_files_of_this_program)
{
    TestMachine t;
    const std::string stale = ".zuz-install-a1b2c3d4-1.part";
    for (const char* folder : {"", "CP10/", "CP10/zuz/", "Long folder name/", ".hidden/"}) {
        t.make_host_directory('C', std::string(folder) + ".");
        t.write_host_file('C', std::string(folder) + stale, "stale");
    }
    const Names kept = {".zuz-abc123", ".zuz-install-A1B2C3D4-1.part", ".zuz-install-a1b2c3d4-1.part.bak",
                        ".zuz-install-a1b2c3d4-.part", ".zuz-install-a1b2c3-1.part", "zuz-install-a1b2c3d4-1.part"};
    for (const std::string& name : kept)
        t.write_host_file('C', name, "kept");
    t.write_host_file('C', ".zuz-install-d4e5f6g7-2.part", "being written");
    ASSERT_EQ(::mkfifo(t.host_path('C', ".zuz-install-ffffffff-3.part").c_str(), 0666), 0);
    // Another run still writing its file holds the file's lock.
    const int writer = ::open(t.host_path('C', ".zuz-install-d4e5f6g7-2.part").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    NextRun next(t.host_path('C'));
    next.first_change();
    ::close(writer);

    Names expected = kept;
    expected.insert(expected.end(), {".hidden", ".zuz-install-d4e5f6g7-2.part", ".zuz-install-ffffffff-3.part",
                                     "CP10", "Long folder name"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(t.host_entries('C'), expected);
    EXPECT_EQ(t.host_entries('C', "CP10"), Names{"zuz"});
    EXPECT_EQ(t.host_entries('C', "CP10/zuz"), Names{});
    EXPECT_EQ(t.host_entries('C', "Long folder name"), Names{stale});
    EXPECT_EQ(t.host_entries('C', ".hidden"), Names{stale});
}

// A writer's temporary in the root (what the start-up files are staged
// under) that a killed run left complete goes with the other leftovers, and
// only in the root, only as a plain file that is not read-only.
TEST(DosLeftovers, a_left_own_temporary_in_the_root_goes_at_the_first_change)
{
    TestMachine t;
    t.write_host_file('C', "RoRevuva.tmp", "SET RIZAVOD=C:\\CP10\\ZUZ\r\n");
    t.make_host_directory('C', "CP10");
    t.write_host_file('C', "CP10/ROREVUVA.TMP", "kept");
    NextRun next(t.host_path('C'));
    next.only_read();
    EXPECT_EQ(t.host_entries('C'), (Names{"CP10", "RoRevuva.tmp"}));
    next.first_change();
    EXPECT_EQ(t.host_entries('C'), Names{"CP10"});
    EXPECT_EQ(t.host_entries('C', "CP10"), Names{"ROREVUVA.TMP"});

    TestMachine read_only;
    read_only.write_host_file('C', "ROREVUVA.TMP", "kept");
    ::chmod(read_only.host_path('C', "ROREVUVA.TMP").c_str(), 0444);
    NextRun other(read_only.host_path('C'));
    other.first_change();
    EXPECT_EQ(read_only.host_entries('C'), Names{"ROREVUVA.TMP"});
}

TEST(DosLeftovers, the_temporary_is_told_as_deleted_and_only_on_the_drive_changed)
{
    TestMachine t;
    t.mount_fixed('D');
    t.machine.dos.set_own_temporaries({"ROREVUVA.TMP"});
    t.write_host_file('C', "ROREVUVA.TMP", "left");
    t.write_host_file('D', "ROREVUVA.TMP", "left");
    ASSERT_EQ(t.machine.dos.make_directory("D:\\SUB"), DosError::none);
    EXPECT_EQ(t.host_entries('C'), Names{"ROREVUVA.TMP"});
    EXPECT_EQ(t.host_entries('D'), Names{"SUB"});
    EXPECT_EQ(t.drive_events.lines, (Names{"deleted D:\\ROREVUVA.TMP", "made D:\\SUB"}));
}

TEST(DosLeftovers, a_diskette_is_swept_at_the_first_change_of_each_disk_not_when_it_goes_in)
{
    TestMachine t;
    t.mount_diskette('A', testing::Disk::out);
    t.insert_disk('A');
    t.write_host_file('A', ".zuz-install-a1b2c3d4-1.part", "stale");
    EXPECT_EQ(t.machine.dos.change_directory("A:\\"), DosError::none);
    EXPECT_EQ(t.host_entries('A'), Names{".zuz-install-a1b2c3d4-1.part"});
    ASSERT_EQ(t.machine.dos.make_directory("A:\\SUB"), DosError::none);
    EXPECT_EQ(t.host_entries('A'), Names{"SUB"});

    // Another disk: swept again at its own first change.
    t.eject_disk('A');
    std::filesystem::remove_all(t.host_path('A'));
    t.insert_disk('A');
    t.write_host_file('A', ".zuz-install-a1b2c3d4-2.part", "stale");
    ASSERT_EQ(t.machine.dos.make_directory("A:\\SUB"), DosError::none);
    EXPECT_EQ(t.host_entries('A'), Names{"SUB"});
}

}  // namespace
}  // namespace zuz::platform
