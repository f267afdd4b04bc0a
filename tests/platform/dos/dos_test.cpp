/*
 * Sends requests to a Dos over temporary host folders and checks the answer, what is left on the
 * host and which changes are reported. The fixture installs a recording critical error handler, so
 * trouble with a disk shows up in its log, while ordinary failures show in the returned error
 * alone. The machine's host counts its calls and can be made to fail or crash at a chosen one,
 * which is how the replace tests pin down the order of sync and rename.
 */
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_machine.h"

namespace zuz::platform {
namespace {

using testing::Disk;
using testing::FaultRepeat;
using testing::HostFault;
using testing::TestMachine;

// Every critical error the DOS raises, and the answer given to it.
struct HandlerLog {
    // The handler keeps a pointer to this log, so the log must stay where it is while the Dos may
    // call it. The answer is read at each call, so a test can change it after installing.
    void install(Dos& dos)
    {
        dos.set_critical_error_handler([this](std::uint16_t code, std::uint16_t device, std::uint16_t, std::uint16_t) {
            calls.push_back({code, device});
            return answer;
        });
    }

    struct Call {
        std::uint16_t code;
        std::uint16_t device;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    CriticalAction answer = CriticalAction::ignore;
};

struct DosDrives : ::testing::Test {
    // Runs after both members are built, so the handler is in place before the first request of a
    // test.
    DosDrives() { log.install(t.machine.dos); }

    Dos& dos() { return t.machine.dos; }

    TestMachine t;
    HandlerLog log;
};

TEST_F(DosDrives, mount_refuses_bad_letters_twice_mapped_letters_and_missing_fixed_folders)
{
    EXPECT_EQ(dos().mount('C', t.host_path('Z'), DriveKind::fixed), DosError::file_exists);
    // Letters are the same in either case, so c is already taken by the C drive that the test
    // machine mounts.
    EXPECT_EQ(dos().mount('c', t.host_path('Z'), DriveKind::diskette), DosError::file_exists);
    EXPECT_EQ(dos().mount('1', t.temp_root, DriveKind::fixed), DosError::invalid_drive);
    EXPECT_EQ(dos().mount('E', t.host_path('E'), DriveKind::fixed), DosError::path_not_found);
    // The same missing folder that a fixed drive refuses is just an empty drive for a diskette.
    // The refused mount above has also left the letter free.
    EXPECT_EQ(dos().mount('e', t.host_path('E'), DriveKind::diskette), DosError::none);
    // A diskette drive whose disk is in once its folder is there.
    t.insert_disk('E');
    EXPECT_EQ(dos().change_directory("E:\\"), DosError::none);
    EXPECT_EQ(dos().change_directory("F:\\"), DosError::invalid_drive);
}

TEST_F(DosDrives, keeps_a_current_directory_per_drive)
{
    t.mount_fixed('D');
    // The host names are in lower case; DOS finds them in any case and reports them in upper case.
    t.make_host_directory('C', "cp10/zuz");
    t.make_host_directory('D', "SUB");

    EXPECT_EQ(dos().current_directory(), "C:\\");
    EXPECT_EQ(dos().change_directory("cp10"), DosError::none);
    EXPECT_EQ(dos().change_directory("Zuz"), DosError::none);
    EXPECT_EQ(dos().current_directory(), "C:\\CP10\\ZUZ");
    EXPECT_EQ(dos().change_directory(".."), DosError::none);
    EXPECT_EQ(dos().current_directory(), "C:\\CP10");
    // Moves within D without selecting it: the current drive stays 2, which is C.
    EXPECT_EQ(dos().change_directory("D:SUB"), DosError::none);
    EXPECT_EQ(dos().current_directory(3), "D:\\SUB");
    EXPECT_EQ(dos().current_drive(), 2);

    dos().select_drive(3);
    EXPECT_EQ(dos().current_directory(), "D:\\SUB");
    dos().select_drive(16);  // Q: is not mapped
    EXPECT_EQ(dos().current_drive(), 3);
    EXPECT_EQ(dos().current_directory(16), "");
    EXPECT_EQ(dos().change_directory("C:\\NOWHERE"), DosError::path_not_found);
    // The failed change to C:\NOWHERE has left the old directory in place.
    EXPECT_EQ(dos().current_directory(2), "C:\\CP10");
}

TEST_F(DosDrives, a_drive_without_a_mapping_is_an_ordinary_failure)
{
    EXPECT_EQ(dos().change_directory("Q:\\"), DosError::invalid_drive);
    EXPECT_EQ(dos().open("Q:\\X", FileMode::write_text).error, DosError::invalid_drive);
    // An unmapped letter is answered directly, without asking the critical error handler.
    EXPECT_EQ(log.calls.size(), 0u);
}

TEST_F(DosDrives, an_empty_diskette_drive_is_not_ready)
{
    t.mount_diskette('A', Disk::out);
    t.mount_diskette('B', Disk::in);
    t.eject_disk('B');

    // The handler's answer decides what the caller sees: ignore gives not_ready, and fail, set
    // further down, gives fail_on_critical_error.
    EXPECT_EQ(dos().change_directory("A:\\"), DosError::not_ready);
    EXPECT_EQ(dos().open("B:\\FILE", FileMode::write_binary).error, DosError::not_ready);
    log.answer = CriticalAction::fail;
    EXPECT_EQ(dos().make_directory("B:\\DIR"), DosError::fail_on_critical_error);
    // One call for each refused request, with the drive number as device: 0 for A, then 1 twice
    // for B.
    EXPECT_EQ((log.calls), (std::vector<HandlerLog::Call>{{2, 0}, {2, 1}, {2, 1}}));
    EXPECT_FALSE(t.host_exists('B', "FILE"));
    EXPECT_FALSE(t.host_exists('B', "DIR"));

    t.insert_disk('A');
    // The disk is noticed on the next request, with no new mount.
    EXPECT_EQ(dos().change_directory("A:\\"), DosError::none);
}

TEST_F(DosDrives, the_handler_may_retry_after_the_disk_goes_in)
{
    t.mount_diskette('A', Disk::out);
    // Takes the place of the fixture's handler. The disk goes in before retry is answered, so the
    // repeated attempt finds it and the request succeeds.
    dos().set_critical_error_handler([this](std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
        t.insert_disk('A');
        return CriticalAction::retry;
    });
    EXPECT_EQ(dos().change_directory("A:\\"), DosError::none);
}

TEST_F(DosDrives, an_unreadable_drive_folder_is_a_general_failure)
{
    const std::string folder = t.mount_fixed('D');
    std::filesystem::remove(folder);
    EXPECT_EQ(dos().change_directory("D:\\"), DosError::general_failure);
    // A folder that cannot be listed must not pass for an empty one, or this open would report
    // file_not_found.
    t.host.fail(HostCall::list, 1, HostFault::io_error);
    EXPECT_EQ(dos().open("C:\\ANY", FileMode::read_text).error, DosError::general_failure);
    // Device 3 is D, whose folder is gone, and 2 is C, whose listing failed.
    EXPECT_EQ((log.calls), (std::vector<HandlerLog::Call>{{0x0C, 3}, {0x0C, 2}}));
}

TEST_F(DosDrives, reports_every_change_with_its_full_dos_path)
{
    t.write_host_file('C', "old.txt", "x");
    EXPECT_EQ(dos().make_directory("C:\\zuz"), DosError::none);
    EXPECT_EQ(dos().change_directory("C:\\ZUZ"), DosError::none);
    OpenResult file = dos().open("cgi.cfg", FileMode::write_text);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.file.close(), DosError::none);
    EXPECT_EQ(dos().replace_file("C:\\old.txt", "C:\\new.txt"), DosError::none);
    EXPECT_EQ(dos().remove_file("\\NEW.TXT"), DosError::none);

    // Names typed in lower case or relative to the current directory are reported in full and in
    // upper case. Changing directory is no change to the disk and leaves no line, and closing a
    // file opened for writing counts as a write even with nothing written.
    EXPECT_EQ(t.drive_events.lines, (std::vector<std::string>{"made C:\\ZUZ", "wrote C:\\ZUZ\\CGI.CFG",
                                                              "renamed C:\\OLD.TXT C:\\NEW.TXT",
                                                              "deleted C:\\NEW.TXT"}));
    EXPECT_TRUE(t.host_exists('C', "ZUZ/CGI.CFG"));
}

TEST_F(DosDrives, replace_stays_on_one_drive_and_needs_its_file)
{
    t.mount_fixed('D');
    t.write_host_file('C', "A.TXT", "a");
    EXPECT_EQ(dos().replace_file("C:\\A.TXT", "D:\\A.TXT"), DosError::not_same_device);
    EXPECT_EQ(dos().replace_file("C:\\MISSING", "C:\\C.TXT"), DosError::file_not_found);
    EXPECT_EQ(t.read_host_file('C', "A.TXT"), "a");
    // Neither refused request left a copy or a temporary file on either drive.
    EXPECT_EQ(t.host_entries('C'), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(t.host_entries('D'), std::vector<std::string>{});
}

TEST_F(DosDrives, replace_puts_the_new_file_in_with_one_rename_after_syncing)
{
    t.write_host_file('C', "autoexec.bat", "old");
    t.write_host_file('C', "ROREVUVA.TMP", "new");
    // Counted after the files are set up, so the comparisons below cover the replace alone.
    const int unlinks = t.host.calls(HostCall::unlink);
    const int syncs = t.host.calls(HostCall::sync);

    EXPECT_EQ(dos().replace_file("C:\\rorevuva.tmp", "C:\\AUTOEXEC.BAT"), DosError::none);

    // The new content goes in under the host name that was already there, in lower case; no second
    // file in upper case appears beside it.
    EXPECT_EQ(t.read_host_file('C', "autoexec.bat"), "new");
    EXPECT_FALSE(t.host_exists('C', "ROREVUVA.TMP"));
    EXPECT_FALSE(t.host_exists('C', "AUTOEXEC.BAT"));
    // The old file is not deleted first, since a crash between a delete and the rename would leave
    // no file at all.
    EXPECT_EQ(t.host.calls(HostCall::unlink), unlinks);
    EXPECT_EQ(t.host.calls(HostCall::sync), syncs + 2);  // the new data, then the directory
    EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{"renamed C:\\ROREVUVA.TMP C:\\AUTOEXEC.BAT"});
}

TEST_F(DosDrives, a_crash_during_replace_leaves_the_old_file_whole)
{
    t.write_host_file('C', "CONFIG.SYS", "FILES=20\r\n");
    t.write_host_file('C', "ROREVUVA.TMP", "DEVICE=X\r\n");
    // Stops the host at the rename, the step that would put the new file in place of the old one.
    t.host.crash_at(HostCall::rename, 1);

    EXPECT_NE(dos().replace_file("C:\\ROREVUVA.TMP", "C:\\CONFIG.SYS"), DosError::none);
    EXPECT_TRUE(t.host.crashed());

    // Both files are still whole, so nothing of the old one was overwritten ahead of the rename.
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), "FILES=20\r\n");
    EXPECT_EQ(t.read_host_file('C', "ROREVUVA.TMP"), "DEVICE=X\r\n");
    // The host stays down after the crash, so later requests fail as well.
    EXPECT_EQ(dos().open("C:\\CONFIG.SYS", FileMode::read_text).error, DosError::general_failure);
}

TEST_F(DosDrives, a_failed_sync_keeps_the_old_file)
{
    t.write_host_file('C', "CONFIG.SYS", "old");
    t.write_host_file('C', "NEW.TMP", "new");
    // The first sync is the one for the new data and comes before the rename, so its failure must
    // end the replace while the old file is still in place.
    t.host.fail(HostCall::sync, 1, HostFault::io_error);
    EXPECT_NE(dos().replace_file("C:\\NEW.TMP", "C:\\CONFIG.SYS"), DosError::none);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), "old");
}

TEST_F(DosDrives, print_string_stops_at_the_dollar_sign)
{
    t.machine.screen.move_cursor(5, 2);
    dos().print_string("device error$ignored");
    // Columns count from 1: the text starts in column 5 after four blanks, and its 12 characters
    // leave the cursor at 5 + 12 = 17. The dollar sign is not printed.
    EXPECT_EQ(t.row_text(2).substr(0, 20), "    device error    ");
    EXPECT_EQ(t.machine.screen.cursor_column(), 17);
}

}  // namespace
}  // namespace zuz::platform
