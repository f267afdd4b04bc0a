/*
 * Puts paths to check_directory and checks its answer, 1 for a directory that can be used and 0
 * for one that cannot, with what the user sees and what is made on the host. A full path is tried
 * as a whole first; if that fails, the user is asked once, and the missing levels are made one
 * after the other. Faults set on chosen host calls break this walk at a given step. The tests also
 * watch what must come back afterwards: the text colour, the cursor, and the current drive with
 * its directory.
 */
#include "files/directory_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/drive_check.h"
#include "support/fault_sweep.h"
#include "support/screen_look.h"
#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using testing::Disk;
using testing::padded;
using testing::TestSession;

// Tests that change settings of the machine in a loop use a session of their own and set up again
// what they need, since this one's counts and events would add up.
struct DirectoryCheck : ::testing::Test {
    DirectoryCheck()
    {
        install_critical_error_handler(t.session);
        ui::set_normal(t.machine);
        t.mount_fixed('D');
    }

    TestSession t;
};

TEST_F(DirectoryCheck, refuses_what_is_not_a_full_path_name)
{
    // Each text lacks a part of a full path: the backslash after the colon, the drive, or a letter
    // as the drive. They are refused by their form, so nothing is made.
    for (const char* path : {"C:", "C:CP10", "CP10", "", "\\CP10", "1:\\CP10"}) {
        TestSession fresh;
        fresh.console.type("");
        EXPECT_EQ(check_directory(fresh.session, path), 0) << path;
        EXPECT_EQ(fresh.row_text(25), padded("Invalid entry.  Must include full path name. ")) << path;
        EXPECT_EQ(fresh.console.beeps, 1) << path;
        EXPECT_EQ(fresh.console.pauses_ms, std::vector<int>{2000}) << path;
        EXPECT_EQ(fresh.machine.screen.attribute(), ui::normal_colour) << path;
        EXPECT_EQ(fresh.drive_events.lines, std::vector<std::string>{}) << path;
    }
}

TEST_F(DirectoryCheck, an_existing_directory_or_root_passes_without_a_word)
{
    // Made in mixed case on the host and asked for in capitals, so the names must match without
    // regard to case.
    t.make_host_directory('D', "Cp10/zuz");
    for (const char* path : {"D:\\", "D:\\CP10", "D:\\CP10\\ZUZ", "C:\\"}) {
        EXPECT_EQ(check_directory(t.session, path), 1) << path;
        // The count runs on through the loop, so a single question for one of the paths would show
        // in those after it.
        EXPECT_EQ(t.console.key_waits, 0) << path;
        EXPECT_EQ(t.row_text(25), std::string(80, ' ')) << path;
    }
    EXPECT_EQ(t.machine.screen.attribute(), ui::normal_colour);
}

TEST_F(DirectoryCheck, every_yes_key_makes_each_missing_level)
{
    for (std::string_view keys : {"Y", "y", "<Enter>", "<Space>", "0", "<F1>", "<F7>", "x<Down>Y"}) {
        TestSession fresh;
        install_critical_error_handler(fresh.session);
        fresh.console.type(keys);
        EXPECT_EQ(check_directory(fresh.session, "C:\\CP10\\ZUZ"), 1) << keys;
        // Two levels from one yes: the question is for the whole path and not for each level. In
        // the last row the x and Down before the Y are passed over.
        EXPECT_EQ(fresh.drive_events.lines, (std::vector<std::string>{"made C:\\CP10", "made C:\\CP10\\ZUZ"}))
            << keys;
        EXPECT_TRUE(fresh.host_exists('C', "CP10/ZUZ")) << keys;
        EXPECT_FALSE(fresh.console.keys_left()) << keys;
    }
}

TEST_F(DirectoryCheck, the_create_prompt_is_bright_and_leaves_a_blank_status_line)
{
    t.make_host_directory('D', "CP10");
    // A place of its own for the cursor, so that the check at the end can tell a cursor put back
    // from one left on the status line.
    t.machine.screen.move_cursor(20, 6);
    std::string prompt_text;
    std::string prompt_attributes;
    int prompt_column = 0;
    // Queued ahead of the Y, so it sees the prompt while the answer is awaited. It writes to the
    // locals above by reference.
    t.console.then([&] {
        prompt_text = t.row_text(25);
        prompt_attributes = t.row_attributes(25);
        prompt_column = t.machine.screen.cursor_column();
    });
    t.console.type("Y");

    EXPECT_EQ(check_directory(t.session, "D:\\CP10\\ZUZ"), 1);

    const std::string shown = "D:\\CP10\\ZUZ does not exist.  Create? (Y/N) Yes";
    EXPECT_EQ(prompt_text, padded(shown));
    EXPECT_EQ(prompt_attributes, std::string(shown.size(), 'B') + std::string(80 - shown.size(), 'n'));
    // The text is 46 characters long here, so the cursor belongs in column 44, on the Y of the
    // offered Yes.
    EXPECT_EQ(prompt_column, static_cast<int>(shown.size()) - 2);
    EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{"made D:\\CP10\\ZUZ"});
    EXPECT_EQ(t.row_text(25), std::string(80, ' '));
    EXPECT_EQ(t.machine.screen.cursor_column(), 20);
    EXPECT_EQ(t.machine.screen.cursor_row(), 6);
    EXPECT_EQ(t.machine.screen.attribute(), ui::normal_colour);
    EXPECT_EQ(t.console.beeps, 0);
}

TEST_F(DirectoryCheck, no_at_the_create_prompt_makes_nothing)
{
    t.console.type("<Up>qn");
    EXPECT_EQ(check_directory(t.session, "C:\\CP10\\ZUZ"), 0);
    EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
    EXPECT_FALSE(t.host_exists('C', "CP10"));
    // Up and q are passed over and the small n refuses, which makes three.
    EXPECT_EQ(t.console.key_waits, 3);
}

// After the walk the whole path must be a directory that can be entered;
// otherwise the walk's failure is told, without a beep, and the path is not
// used.
TEST_F(DirectoryCheck, a_path_that_is_still_no_directory_after_the_walk_is_refused)
{
    struct Case {
        std::string_view name;
        std::string_view path;
        std::function<void(TestSession&)> arrange;
        // The levels that were made before the walk failed; they stay on the disk and are not
        // taken away again.
        std::vector<std::string> made;
    };
    const Case cases[] = {
        {"a file where the path ends", "C:\\AUTOEXEC.BAT",
         [](TestSession& m) { m.write_host_file('C', "AUTOEXEC.BAT", "PATH C:\\DOS\r\n"); }, {}},
        {"a file where a level should be", "C:\\CP10\\ZUZ",
         [](TestSession& m) { m.write_host_file('C', "CP10", "not a directory"); }, {}},
        {"a full disk", "C:\\CP10\\ZUZ",
         [](TestSession& m) {
             // Fails from the first directory made, so not even CP10 comes into being.
             m.host.fail(platform::HostCall::make_directory, 1, testing::HostFault::disk_full,
                         testing::FaultRepeat::from_then_on);
         },
         {}},
        {"a disk that fills after the first level", "C:\\CP10\\ZUZ",
         [](TestSession& m) {
             // The first level succeeds and the second does not, which leaves C:\CP10 behind
             // without ZUZ in it.
             m.host.fail(platform::HostCall::make_directory, 2, testing::HostFault::disk_full,
                         testing::FaultRepeat::from_then_on);
         },
         {"made C:\\CP10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession fresh;
        install_critical_error_handler(fresh.session);
        ui::set_normal(fresh.machine);
        c.arrange(fresh);
        fresh.console.type("Y");

        EXPECT_EQ(check_directory(fresh.session, std::string(c.path).c_str()), 0);

        // The message names the whole path asked for, even where an earlier level was the
        // obstacle, as with the file CP10.
        const std::string message = "Could not make " + std::string(c.path);
        EXPECT_EQ(fresh.row_text(25), padded(message));
        EXPECT_EQ(fresh.row_attributes(25).substr(0, message.size()), std::string(message.size(), 'B'));
        EXPECT_EQ(fresh.console.pauses_ms, std::vector<int>{2000});
        EXPECT_EQ(fresh.console.beeps, 0);
        EXPECT_EQ(fresh.machine.screen.attribute(), ui::normal_colour);
        EXPECT_EQ(fresh.drive_events.lines, c.made);
        // A walk that went on after failing to enter CP10 would make ZUZ in the directory it was
        // still in, the root.
        EXPECT_FALSE(fresh.host_exists('C', "ZUZ"));
        EXPECT_EQ(fresh.machine.dos.current_directory(), "C:\\");
    }
}

TEST_F(DirectoryCheck, levels_that_all_exist_when_the_whole_path_failed_once_pass_without_a_word)
{
    t.make_host_directory('C', "CP10");
    // The whole-path request meets a disk error; the walk then enters the
    // one level, and the path is a directory after all.
    t.host.fail(platform::HostCall::open_at, 1, testing::HostFault::io_error);
    t.console.type("Y");

    EXPECT_EQ(check_directory(t.session, "C:\\CP10"), 1);

    // The second attempt on the whole path decides. As it succeeds, the first failure is not told.
    EXPECT_EQ(t.row_text(25), std::string(80, ' '));
    EXPECT_EQ(t.console.pauses_ms, std::vector<int>{});
    EXPECT_EQ(t.console.beeps, 0);
}

// A drive that fails just as the made path is entered at last may have
// made it: the failure is told as the drive's, never as a path not made.
TEST(DirectoryCheckFaults, a_drive_that_fails_as_the_made_path_is_entered_is_told_as_unreadable)
{
    // Neither of the two answers, so a check that never ran cannot pass for a refusal.
    int result = -1;
    const testing::FaultScenario making{
        .prepare =
            [](TestSession& m) {
                install_critical_error_handler(m.session);
                m.make_host_directory('C', "CP10");
                // The Y agrees to the making; the x is for the message that waits for a key.
                m.console.type("Yx");
            },
        .operation = [&result](TestSession& m) { result = check_directory(m.session, "C:\\CP10\\ZUZ"); },
    };
    // Once after it is made, as the walk enters it, then as the whole path.
    const int nth = testing::call_opening(making, "ZUZ", 2);
    ASSERT_GT(nth, 0);
    TestSession m;
    // Prepared by the same steps as the scenario given to call_opening, so that the number found
    // there falls on the same host call here.
    making.prepare(m);
    m.host.fail(std::nullopt, nth, testing::HostFault::io_error);
    making.operation(m);

    EXPECT_EQ(result, 0);
    // The directory stands although the answer is 0, which is why a message that it could not be
    // made would be untrue.
    EXPECT_TRUE(m.host_exists('C', "CP10/ZUZ"));
    EXPECT_EQ(m.row_text(25), padded("Could not read C:\\CP10\\ZUZ.  Press a key to continue."));
    EXPECT_EQ(m.console.beeps, 1);
    EXPECT_FALSE(m.console.keys_left());
    EXPECT_EQ(m.drive_events.lines, std::vector<std::string>{"made C:\\CP10\\ZUZ"});
}

TEST_F(DirectoryCheck, a_missing_diskette_and_cancel_give_zero_and_nothing_more)
{
    t.mount_diskette('A', Disk::out);
    t.console.type("2");
    EXPECT_EQ(check_directory(t.session, "A:\\DRIVERS"), 0);
    EXPECT_EQ(t.console.beeps, 1);
    // One wait, for the Cancel: no create prompt may follow, as nothing is known about the
    // directory on a missing disk.
    EXPECT_EQ(t.console.key_waits, 1);
    EXPECT_EQ(t.row_text(25), std::string(80, ' '));
}

TEST_F(DirectoryCheck, after_the_disk_is_inserted_the_check_goes_on)
{
    t.mount_diskette('A', Disk::out);
    t.console.type("<Insert:A>1");
    t.make_host_directory('C', "X");
    // Gives the current drive a directory other than its root, so that a check which failed to
    // return to it would be noticed.
    ASSERT_EQ(t.machine.dos.change_directory("C:\\X"), platform::DosError::none);
    EXPECT_EQ(check_directory(t.session, "A:\\"), 1);
    EXPECT_EQ(t.machine.dos.current_directory(), "C:\\X");
}

TEST_F(DirectoryCheck, the_current_drive_is_put_back_and_the_other_drive_stays_at_the_path)
{
    t.make_host_directory('C', "CP10");
    t.make_host_directory('D', "OLD");
    ASSERT_EQ(t.machine.dos.change_directory("C:\\CP10"), platform::DosError::none);
    t.console.type("Y");

    EXPECT_EQ(check_directory(t.session, "D:\\NEW\\DEEP"), 1);
    // Drives count from 0 for A, so 2 is C and 3, used below, is D.
    EXPECT_EQ(t.machine.dos.current_drive(), 2);
    EXPECT_EQ(t.machine.dos.current_directory(), "C:\\CP10");
    // A caller must expect this effect: the checked drive keeps the path as its own current
    // directory, and the next check moves it to D:\OLD.
    EXPECT_EQ(t.machine.dos.current_directory(3), "D:\\NEW\\DEEP");

    EXPECT_EQ(check_directory(t.session, "D:\\OLD"), 1);
    EXPECT_EQ(t.machine.dos.current_directory(3), "D:\\OLD");
    EXPECT_EQ(t.machine.dos.current_directory(), "C:\\CP10");
}

TEST_F(DirectoryCheck, a_drive_without_a_mapping_never_gets_its_levels_made_elsewhere)
{
    t.console.type("Y");
    EXPECT_EQ(check_directory(t.session, "Q:\\ZUZ"), 0);
    EXPECT_EQ(t.row_text(25), padded("Could not make Q:\\ZUZ"));
    // If the failed change to Q went unnoticed, the level would be made on the current drive
    // instead, so C and D are both searched for it.
    EXPECT_FALSE(t.host_exists('C', "ZUZ"));
    EXPECT_FALSE(t.host_exists('D', "ZUZ"));
    EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
}

}  // namespace
}  // namespace zuz
