// One run at a time on a drive: the drive's lock, who is told that another
// run holds it, and what a run can still do on a drive it does not hold.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/screen.h"
#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::Disk;
using testing::TestMachine;
using Names = std::vector<std::string>;

// A run of its own on the real host.
struct OtherRun {
    // The declaration order matters: the Dos is built from the screen and the host, so both must
    // come before it, and they are destroyed after it.
    Screen screen;
    PosixFileSystem host;
    Dos dos{screen, host};
};

// Gives back the error of the open when that fails, otherwise what close reports, so a test can
// tell a refused change from a finished one by a single value.
DosError write_file(Dos& dos, const std::string& path, std::string_view bytes)
{
    OpenResult opened = dos.open(path, FileMode::write_binary);
    if (!opened.ok())
        return opened.error;
    opened.file.write(bytes);
    return opened.file.close();
}

TEST(DosLock, a_second_run_on_a_held_drive_is_told_which_process_holds_it)
{
    TestMachine t;
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    OtherRun first;
    // Mounting alone is no claim on the drive; the lock is asked for separately by lock_drive.
    ASSERT_EQ(first.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    EXPECT_EQ(first.dos.lock_drive('C').error, DosError::none);
    EXPECT_EQ(first.dos.lock_drive('C').error, DosError::none) << "locking again is no conflict";
    EXPECT_EQ(t.host_entries('C'), Names{"CONFIG.SYS"}) << "the lock left a file";

    OtherRun second;
    ASSERT_EQ(second.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    // Both runs live in this one process, so the conflict is between two Dos objects and not
    // between processes, and the holder named must be the test's own pid.
    const Dos::DriveLock lock = second.dos.lock_drive('C');
    EXPECT_EQ(lock.error, DosError::sharing_violation);
    EXPECT_EQ(lock.holder, std::optional<long>(::getpid()));
}

TEST(DosLock, a_holder_in_another_process_is_named)
{
    // Made before the fork, so parent and child mount the same host folder.
    TestMachine t;
    // Two pipes keep the processes in step: ready tells the parent how the child's lock went, done
    // tells the child that it may end.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not run on into the rest of the test, so it leaves by _exit, which also skips
    // the destructors of the objects it got from the parent.
    if (child == 0) {
        OtherRun holder;
        const bool locked = holder.dos.mount('C', t.host_path('C'), DriveKind::fixed) == DosError::none &&
                            holder.dos.lock_drive('C').error == DosError::none;
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome crosses the pipe as 'y' or 'n'.
        char byte = locked ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
        // Blocks until the parent has tried for the lock. Without this wait the child could end
        // first, and the parent would find the drive free.
        [[maybe_unused]] const ssize_t read = ::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Returns once the child has tried to lock, so the parent's own try below cannot come too
    // early.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    OtherRun second;
    ASSERT_EQ(second.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    // Taken while the child still waits on done; the byte written next lets it go. The answer is
    // kept and compared after the child has been waited for.
    const Dos::DriveLock lock = second.dos.lock_drive('C');
    ASSERT_EQ(::write(done[1], &byte, 1), 1);
    int status = 0;
    // Once this returns the child has ended, which the last lock_drive of the test relies on.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(lock.error, DosError::sharing_violation);
    EXPECT_EQ(lock.holder, std::optional<long>(child));

    // The holder is gone, and its lock with it.
    EXPECT_EQ(second.dos.lock_drive('C').error, DosError::none);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

TEST(DosLock, a_run_that_does_not_hold_the_drive_reads_it_but_changes_nothing)
{
    TestMachine t;
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    // A leftover hidden file, put there to show that a run without the lock does not clear it away
    // either.
    t.write_host_file('C', ".zuz-install-a1b2c3d4-1.part", "left");
    OtherRun first;
    ASSERT_EQ(first.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    ASSERT_EQ(first.dos.lock_drive('C').error, DosError::none);

    // This run does not call lock_drive at all, so each refusal below comes from the changing
    // request itself.
    OtherRun second;
    ASSERT_EQ(second.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    OpenResult read = second.dos.open("C:\\CONFIG.SYS", FileMode::read_binary);
    EXPECT_TRUE(read.ok());
    read.file.close();
    // Opening for writing would empty an existing file, so the refusal has to come before the host
    // file is touched; the content check at the end proves it.
    EXPECT_EQ(write_file(second.dos, "C:\\CONFIG.SYS", "new"), DosError::sharing_violation);
    EXPECT_EQ(second.dos.make_directory("C:\\NEW"), DosError::sharing_violation);
    EXPECT_EQ(second.dos.remove_file("C:\\CONFIG.SYS"), DosError::sharing_violation);
    EXPECT_EQ(second.dos.replace_file("C:\\CONFIG.SYS", "C:\\OLD.SYS"), DosError::sharing_violation);
    // Both entries are still there and nothing was added, so the refused requests left no
    // directory, no renamed file and no temporary file.
    EXPECT_EQ(t.host_entries('C'), (Names{".zuz-install-a1b2c3d4-1.part", "CONFIG.SYS"}));
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), "FILES=30\r\n");
}

TEST(DosLock, the_lock_goes_with_the_run)
{
    TestMachine t;
    {
        // The inner block ends the first run by destroying it. There is no unlock call: the end of
        // the Dos is what frees the drive.
        OtherRun first;
        ASSERT_EQ(first.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
        ASSERT_EQ(first.dos.lock_drive('C').error, DosError::none);
    }
    OtherRun second;
    ASSERT_EQ(second.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    EXPECT_EQ(second.dos.lock_drive('C').error, DosError::none);
    EXPECT_EQ(write_file(second.dos, "C:\\NEW.TXT", "new"), DosError::none);
}

TEST(DosLock, drives_of_one_run_on_one_folder_share_its_lock)
{
    TestMachine t;
    OtherRun run;
    ASSERT_EQ(run.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    // Two letters on one folder within one Dos. Two Dos objects on one folder would conflict, but
    // here the second lock_drive must succeed, or a run would shut itself out.
    ASSERT_EQ(run.dos.mount('D', t.host_path('C'), DriveKind::fixed), DosError::none);
    EXPECT_EQ(run.dos.lock_drive('C').error, DosError::none);
    EXPECT_EQ(run.dos.lock_drive('D').error, DosError::none);
    EXPECT_EQ(write_file(run.dos, "D:\\NEW.TXT", "new"), DosError::none);
    // Written through D and read back through the folder of C, which shows that both letters reach
    // the same place.
    EXPECT_EQ(t.read_host_file('C', "NEW.TXT"), "new");
}

TEST(DosLock, a_diskette_is_locked_by_the_first_change_and_runs_that_only_read_it_go_on)
{
    TestMachine t;
    t.mount_diskette('A');
    t.write_host_file('A', "ZOZUZE.SYS", "driver");
    OtherRun first;
    OtherRun second;
    // Neither run calls lock_drive. Both read before either writes, so this also shows that a read
    // leaves nothing behind that would stop the first run's write.
    for (OtherRun* run : {&first, &second}) {
        ASSERT_EQ(run->dos.mount('A', t.host_path('A'), DriveKind::diskette), DosError::none);
        OpenResult read = run->dos.open("A:\\ZOZUZE.SYS", FileMode::read_binary);
        EXPECT_TRUE(read.ok());
        read.file.close();
    }
    EXPECT_EQ(write_file(first.dos, "A:\\RADOVIVI.SET", "first"), DosError::none);
    EXPECT_EQ(write_file(second.dos, "A:\\RADOVIVI.SET", "second"), DosError::sharing_violation);
    EXPECT_EQ(t.read_host_file('A', "RADOVIVI.SET"), "first");
    // Being refused a write does not cost the second run its reading.
    OpenResult read = second.dos.open("A:\\ZOZUZE.SYS", FileMode::read_binary);
    EXPECT_TRUE(read.ok());
}

// A drive whose folder is made by the first write has nothing to lock
// before it; that write takes the lock, and a run that made the folder just
// as well finds the drive held.
TEST(DosLock, a_folder_made_on_the_first_write_is_locked_by_that_write)
{
    TestMachine t;
    // Neither made nor drive_c exists yet; the base passed to the mount is the part that does.
    const std::string folder = t.temp_root + "/made/drive_c";
    OtherRun first;
    OtherRun second;
    for (OtherRun* run : {&first, &second}) {
        ASSERT_EQ(run->dos.mount_made_on_write('C', folder, t.temp_root), DosError::none);
        // Both runs get no error here, so at this stage the answer does not mean that the drive is
        // held.
        EXPECT_EQ(run->dos.lock_drive('C').error, DosError::none);
    }
    EXPECT_EQ(write_file(first.dos, "C:\\RADOVIVI.SET", "first"), DosError::none);
    EXPECT_EQ(write_file(second.dos, "C:\\RADOVIVI.SET", "second"), DosError::sharing_violation);
    EXPECT_EQ(second.dos.make_directory("C:\\CP10"), DosError::sharing_violation);
    // The same call succeeded for this run before the folder was there. Now the folder exists and
    // the first run holds it.
    EXPECT_EQ(second.dos.lock_drive('C').error, DosError::sharing_violation);
}

TEST(DosLock, only_a_mapped_drive_with_its_disk_can_be_locked)
{
    TestMachine t;
    // The drive is mapped but has no disk, which gives not_ready; Q has no mapping at all, which
    // gives invalid_drive. C is already mounted by the test machine.
    t.mount_diskette('A', Disk::out);
    EXPECT_EQ(t.machine.dos.lock_drive('A').error, DosError::not_ready);
    EXPECT_EQ(t.machine.dos.lock_drive('Q').error, DosError::invalid_drive);
    EXPECT_EQ(t.machine.dos.lock_drive('C').error, DosError::none);
}

}  // namespace
}  // namespace zuz::platform
