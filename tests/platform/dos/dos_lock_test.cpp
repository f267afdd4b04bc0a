// One run at a time on a drive: the drive's lock, who is told that another
// run (or another program, on a disk image) holds it, and what a run can
// still do on a drive it does not hold.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_file_system.h"
#include "platform/pc/screen.h"
#include "support/fat_tools.h"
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

// A run of this program in a process of its own: it does `work` and stays,
// holding what the work took, until it is let go (at the end of the scope).
class ForkedRun {
public:
    explicit ForkedRun(const std::function<bool(OtherRun&)>& work)
    {
        if (::pipe(m_ready) != 0 || ::pipe(m_done) != 0)
            return;
        m_process = ::fork();
        if (m_process == 0) {
            OtherRun run;
            char byte = work(run) ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(m_ready[1], &byte, 1);
            [[maybe_unused]] const ssize_t read = ::read(m_done[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        m_worked = m_process > 0 && ::read(m_ready[0], &byte, 1) == 1 && byte == 'y';
    }
    ~ForkedRun()
    {
        if (m_process > 0) {
            const char byte = 'x';
            [[maybe_unused]] const ssize_t written = ::write(m_done[1], &byte, 1);
            ::waitpid(m_process, nullptr, 0);
        }
        for (const int fd : {m_ready[0], m_ready[1], m_done[0], m_done[1]})
            if (fd >= 0)
                ::close(fd);
    }
    ForkedRun(const ForkedRun&) = delete;
    ForkedRun& operator=(const ForkedRun&) = delete;

    bool ready() const { return m_worked; }
    pid_t process() const { return m_process; }

private:
    int m_ready[2] = {-1, -1};
    int m_done[2] = {-1, -1};
    pid_t m_process = -1;
    bool m_worked = false;
};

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
    TestMachine t;
    auto holder = std::make_unique<ForkedRun>([&t](OtherRun& run) {
        return run.dos.mount('C', t.host_path('C'), DriveKind::fixed) == DosError::none &&
               run.dos.lock_drive('C').error == DosError::none;
    });
    ASSERT_TRUE(holder->ready());
    OtherRun second;
    ASSERT_EQ(second.dos.mount('C', t.host_path('C'), DriveKind::fixed), DosError::none);
    const Dos::DriveLock lock = second.dos.lock_drive('C');
    EXPECT_EQ(lock.error, DosError::sharing_violation);
    EXPECT_EQ(lock.holder, std::optional<long>(holder->process()));

    // The holder is gone, and its lock with it.
    holder.reset();
    EXPECT_EQ(second.dos.lock_drive('C').error, DosError::none);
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

// A diskette that comes out takes its lock with it, even while the run
// still has a file of it open: another run may write the disk then, and
// the run itself writes the disk again once it is back in.
TEST(DosLock, a_diskette_taken_out_lets_its_lock_go_though_a_file_of_it_is_open)
{
    TestMachine t;
    t.mount_diskette('A');
    t.write_host_file('A', "ZOZUZE.SYS", "driver");
    const std::string image = t.temp_root + "/a.img";
    testing::make_image(image, testing::FatSize::fat12);
    testing::put_file(image, "::ZOZUZE.SYS", "driver");
    const auto mount_folder = [&](Dos& dos) {
        return dos.mount('A', t.host_path('A'), DriveKind::diskette) == DosError::none;
    };
    const auto mount_image = [&](Dos& dos) { return dos.mount_image('A', image, 0, DriveKind::diskette).empty(); };
    for (const auto& mount : {std::function<bool(Dos&)>(mount_folder), std::function<bool(Dos&)>(mount_image)}) {
        OtherRun first;
        ASSERT_TRUE(mount(first.dos));
        OpenResult kept = first.dos.open("A:\\ZOZUZE.SYS", FileMode::read_binary);
        ASSERT_TRUE(kept.ok());
        EXPECT_EQ(write_file(first.dos, "A:\\ONE.TXT", "one"), DosError::none);
        first.dos.set_disk_inserted('A', false);
        first.dos.set_disk_inserted('A', true);
        EXPECT_EQ(write_file(first.dos, "A:\\TWO.TXT", "two"), DosError::none) << "the disk back in";
        first.dos.set_disk_inserted('A', false);
        OtherRun second;
        ASSERT_TRUE(mount(second.dos));
        EXPECT_EQ(write_file(second.dos, "A:\\THREE.TXT", "three"), DosError::none) << "the disk in another run";
    }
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

// ---- A disk image that another program has open -------------------------
//
// An emulator running the disk may hold sectors of it and write them back:
// the drive's lock and its first change find the other process through
// what the host tells of its open files, and the drive is refused, naming
// the process, until it lets go. What does not stop a run: its own
// descriptors, another run of this program, a folder drive's files held
// open, and a process whose files the run cannot see.

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string proc_text(pid_t process, const char* name)
{
    return file_bytes("/proc/" + std::to_string(process) + "/" + name);
}

// Another program that holds files open for reading and writing, as
// `sleep 100 <>FILE 3<>OTHER` does; ended by release() or at the end of
// the scope.
class OpenElsewhere {
public:
    explicit OpenElsewhere(const std::vector<std::string>& files)
    {
        m_process = ::fork();
        if (m_process == 0) {
            int fd = 0;
            for (const std::string& file : files) {
                const int opened = ::open(file.c_str(), O_RDWR);
                if (opened < 0 || ::dup2(opened, fd) < 0)
                    ::_exit(1);
                if (opened != fd)
                    ::close(opened);
                fd = fd == 0 ? 3 : fd + 1;
            }
            ::execlp("sleep", "sleep", "100", static_cast<char*>(nullptr));
            ::_exit(1);
        }
        // Until the exec, the child runs this very program, which does not
        // count as another.
        for (int waited = 0; m_process > 0 && proc_text(m_process, "comm") != "sleep\n" && waited < 500; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~OpenElsewhere() { release(); }
    OpenElsewhere(const OpenElsewhere&) = delete;
    OpenElsewhere& operator=(const OpenElsewhere&) = delete;

    pid_t process() const { return m_process; }
    bool running() const { return m_process > 0 && proc_text(m_process, "comm") == "sleep\n"; }
    void release()
    {
        if (m_process <= 0)
            return;
        ::kill(m_process, SIGKILL);
        ::waitpid(m_process, nullptr, 0);
        m_process = -1;
    }

private:
    pid_t m_process = -1;
};

struct Images {
    explicit Images(const TestMachine& t) : fixed(t.temp_root + "/hd.img"), diskette(t.temp_root + "/a.img")
    {
        testing::make_image(fixed, testing::FatSize::fat16);
        testing::make_image(diskette, testing::FatSize::fat12);
        testing::put_file(fixed, "::CONFIG.SYS", "FILES=30\r\n");
        testing::put_file(diskette, "::ZOZUZE.SYS", "driver");
    }
    std::string fixed;
    std::string diskette;
};

TEST(DosHeldOpen, an_image_another_program_has_open_is_refused_until_it_lets_go)
{
    TestMachine t;
    const Images images(t);
    const std::string fixed_before = file_bytes(images.fixed);
    const std::string diskette_before = file_bytes(images.diskette);
    // A run that took its drive before the program opened the image, and
    // has not changed it yet.
    auto waiting = std::make_unique<OtherRun>();
    ASSERT_EQ(waiting->dos.mount_image('C', images.fixed, 0, DriveKind::fixed), "");
    ASSERT_EQ(waiting->dos.lock_drive('C').error, DosError::none);
    OpenElsewhere emulator({images.fixed, images.diskette});
    ASSERT_TRUE(emulator.running());
    EXPECT_EQ(write_file(waiting->dos, "C:\\RADOVIVI.SET", "settings"), DosError::sharing_violation);
    waiting.reset();

    OtherRun run;
    ASSERT_EQ(run.dos.mount_image('C', images.fixed, 0, DriveKind::fixed), "");
    ASSERT_EQ(run.dos.mount_image('A', images.diskette, 0, DriveKind::diskette), "");
    // A second letter for the same volume reads it through C:'s.
    ASSERT_EQ(run.dos.mount_image('D', images.fixed, 0, DriveKind::fixed), "");
    const Dos::DriveLock lock = run.dos.lock_drive('C');
    EXPECT_EQ(lock.error, DosError::sharing_violation);
    EXPECT_TRUE(lock.held_open);
    EXPECT_EQ(lock.holder, std::optional<long>(emulator.process()));
    EXPECT_EQ(lock.holder_name, "sleep");

    // Reading goes on; no change is made, on the diskette at its first.
    OpenResult read = run.dos.open("A:\\ZOZUZE.SYS", FileMode::read_binary);
    EXPECT_TRUE(read.ok());
    read.file.close();
    EXPECT_EQ(write_file(run.dos, "A:\\RADOVIVI.SET", "settings"), DosError::sharing_violation);
    EXPECT_EQ(run.dos.make_directory("A:\\CP10"), DosError::sharing_violation);
    EXPECT_EQ(write_file(run.dos, "C:\\RADOVIVI.SET", "settings"), DosError::sharing_violation);
    EXPECT_TRUE(run.dos.lock_drive('D').held_open);
    EXPECT_EQ(write_file(run.dos, "D:\\RADOVIVI.SET", "settings"), DosError::sharing_violation);
    EXPECT_TRUE(file_bytes(images.fixed) == fixed_before) << "the fixed image changed";
    EXPECT_TRUE(file_bytes(images.diskette) == diskette_before) << "the diskette image changed";

    // Let go, the drives are the run's.
    emulator.release();
    EXPECT_EQ(run.dos.lock_drive('C').error, DosError::none);
    EXPECT_EQ(write_file(run.dos, "C:\\RADOVIVI.SET", "settings"), DosError::none);
    EXPECT_EQ(write_file(run.dos, "A:\\RADOVIVI.SET", "settings"), DosError::none);
    bool found = false;
    EXPECT_EQ(testing::read_file(images.fixed, "::RADOVIVI.SET", found), "settings");
    EXPECT_EQ(testing::read_file(images.diskette, "::RADOVIVI.SET", found), "settings");
    EXPECT_EQ(testing::check_volume(images.diskette), "");
}

TEST(DosHeldOpen, the_runs_own_descriptors_another_run_and_a_folder_drive_do_not_count)
{
    TestMachine t;
    const Images images(t);
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");

    // Another run of this program has both images open (it only reads
    // them: it changes one only under the drive's lock), and so does this
    // run, twice.
    const ForkedRun reader([&images](OtherRun& run) {
        return run.dos.mount_image('C', images.fixed, 0, DriveKind::fixed).empty() &&
               run.dos.mount_image('A', images.diskette, 0, DriveKind::diskette).empty() &&
               run.dos.open("A:\\ZOZUZE.SYS", FileMode::read_binary).ok();
    });
    ASSERT_TRUE(reader.ready());
    const int own = ::open(images.fixed.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(own, 0);
    // A program that has a folder drive's file open holds no disk's sectors.
    OpenElsewhere editor({t.host_path('C', "CONFIG.SYS")});
    ASSERT_TRUE(editor.running());

    OtherRun run;
    ASSERT_EQ(run.dos.mount_image('C', images.fixed, 0, DriveKind::fixed), "");
    ASSERT_EQ(run.dos.mount_image('A', images.diskette, 0, DriveKind::diskette), "");
    ASSERT_EQ(run.dos.mount('D', t.host_path('C'), DriveKind::fixed), DosError::none);
    for (const char letter : {'C', 'D'}) {
        SCOPED_TRACE(letter);
        const Dos::DriveLock lock = run.dos.lock_drive(letter);
        EXPECT_EQ(lock.error, DosError::none);
        EXPECT_FALSE(lock.held_open);
    }
    EXPECT_EQ(write_file(run.dos, "C:\\RADOVIVI.SET", "settings"), DosError::none);
    EXPECT_EQ(write_file(run.dos, "A:\\RADOVIVI.SET", "settings"), DosError::none);
    EXPECT_EQ(write_file(run.dos, "D:\\CONFIG.SYS", "FILES=40\r\n"), DosError::none);

    ::close(own);
}

// Another user's process shows the run none of its files: it cannot stop
// the run. Root makes the other user's run; elsewhere there is no other
// user to be.
TEST(DosHeldOpen, a_process_whose_files_cannot_be_seen_does_not_stop_a_run)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    TestMachine t;
    const Images images(t);
    ASSERT_EQ(::chmod(t.temp_root.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(images.fixed.c_str(), 0666), 0);
    OpenElsewhere emulator({images.fixed});
    ASSERT_TRUE(emulator.running());

    const pid_t unprivileged = ::fork();
    ASSERT_GE(unprivileged, 0);
    if (unprivileged == 0) {
        constexpr id_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        OtherRun run;
        if (!run.dos.mount_image('C', images.fixed, 0, DriveKind::fixed).empty())
            ::_exit(3);
        if (run.dos.lock_drive('C').error != DosError::none)
            ::_exit(4);
        ::_exit(write_file(run.dos, "C:\\RADOVIVI.SET", "settings") == DosError::none ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(unprivileged, &status, 0), unprivileged);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no other user; 3: not mounted; 4: refused; 5: not written";

    // Seen by root, the same process stops the run.
    OtherRun run;
    ASSERT_EQ(run.dos.mount_image('C', images.fixed, 0, DriveKind::fixed), "");
    EXPECT_TRUE(run.dos.lock_drive('C').held_open);
}

}  // namespace
}  // namespace zuz::platform
