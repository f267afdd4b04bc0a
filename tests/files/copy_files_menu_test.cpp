/*
 * Runs copy_files_menu on a machine with a drivers disk in A and the target directory on C, and
 * checks the menu, the reports, the copied bytes and the directory to copy from. Keys and looks
 * are queued in the order they are to happen; run adds the last keys, starts the menu and returns
 * when the menu is left. Each look stores the screen at its place in the queue, and the tests read
 * these pictures afterwards. Tests with several cases build a new machine for each, as copies and
 * made directories would otherwise carry over.
 */
#include "files/copy_files_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/drive_check.h"
#include "state/install_settings.h"
#include "support/screen_look.h"
#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using testing::Disk;
using testing::bright_at;
using testing::padded;
using testing::TestSession;
using Rows = std::vector<std::string>;

// The installer as the main menu hands over to Copy Files: the default
// settings (Epson LQ 2500, driver EPSONLQC, C:\CP10\ZUZ, which exists), the
// drivers disk in drive A with both drivers on it and a folder DRIVERS.
struct CopyFilesMachine {
    CopyFilesMachine()
    {
        install_critical_error_handler(t.session);
        ui::set_normal(t.machine);
        t.session.settings = default_settings();
        t.mount_diskette('A');
        t.write_host_file('A', "ZOZUZE.SYS", "base driver");
        t.write_host_file('A', "EPSONLQC.SYS", "device driver");
        t.make_host_directory('A', "DRIVERS");
        // Its bytes differ from those of the file in the root, so a test can tell which directory
        // a copy came from.
        t.write_host_file('A', "DRIVERS/ZOZUZE.SYS", "base driver from DRIVERS");
        t.make_host_directory('C', "CP10/ZUZ");
    }

    // The rows as they stand when the next key typed is taken.
    void look()
    {
        // The queued step keeps a pointer to this machine, so the machine must stay where it is
        // until run has taken the step.
        t.console.then([this] {
            Rows text;
            Rows attributes;
            // Screen rows count from 1 but the stored ones from 0: seen.at(0)[3] is screen row 4.
            for (int row = 1; row <= platform::Screen::rows; ++row) {
                text.push_back(t.row_text(row));
                attributes.push_back(t.row_attributes(row));
            }
            seen.push_back(text);
            seen_attributes.push_back(attributes);
            // Column first, then row. The three lists grow together, so one index means the same
            // moment in each.
            cursor.push_back({t.machine.screen.cursor_column(), t.machine.screen.cursor_row()});
        });
    }

    // The queue must end with a key that leaves the menu, such as 4, because the menu goes on
    // asking until then.
    void run(std::string_view keys)
    {
        t.console.type(keys);
        copy_files_menu(t.session);
        EXPECT_FALSE(t.console.keys_left()) << keys;
    }

    TestSession t;
    std::vector<Rows> seen;
    std::vector<Rows> seen_attributes;
    std::vector<std::pair<int, int>> cursor;
};

// The tests use the inherited machine directly, while a loop can still make further machines of
// the plain struct.
struct CopyFiles : ::testing::Test, CopyFilesMachine {};

TEST_F(CopyFiles, draws_its_items_with_the_current_values)
{
    // Must be queued before the 4: the picture is taken as that key is fetched, when the menu is
    // complete.
    look();
    run("4");

    const Rows& rows = seen.at(0);
    EXPECT_EQ(rows[0], padded("Copy Files"));
    EXPECT_EQ(rows[3], padded("    1 - Drive to copy from             A:\\"));
    EXPECT_EQ(rows[5], padded("    2 - Copy ZOZUZE.SYS to             C:\\CP10\\ZUZ"));
    EXPECT_EQ(rows[7], padded("    3 - Copy EPSONLQC.SYS to           C:\\CP10\\ZUZ"));
    EXPECT_EQ(rows[9], padded("    4 - Exit to main menu"));
    EXPECT_EQ(rows[24], padded("Selection: 0"));
    for (int row : {2, 3, 5, 7, 9, 11, 23})
        EXPECT_EQ(rows[row - 1], padded("")) << row;

    const Rows& attributes = seen_attributes.at(0);
    EXPECT_EQ(attributes[0], bright_at({{1, 10}}));
    EXPECT_EQ(attributes[3], bright_at({{5, 5}, {9, 9}, {40, 42}}));
    EXPECT_EQ(attributes[5], bright_at({{5, 5}, {9, 9}, {40, 50}}));
    // Item 3 has its second letter bright, column 10, because C already chooses item 2; its key is
    // therefore O.
    EXPECT_EQ(attributes[7], bright_at({{5, 5}, {10, 10}, {40, 50}}));
    EXPECT_EQ(attributes[9], bright_at({{5, 5}, {9, 9}}));
    EXPECT_EQ(attributes[24], bright_at({{1, 12}}));
    EXPECT_EQ(cursor.at(0), (std::pair{12, 25}));
}

TEST_F(CopyFiles, leaves_at_once_on_its_leaving_keys_and_ignores_other_keys)
{
    for (std::string_view leave : {"4", "E", "e", "0", "<Enter>", "<Space>", "<F1>", "<F7>"}) {
        CopyFilesMachine fresh;
        fresh.t.console.type("59XzQ<Up><F2>");
        fresh.run(leave);
        // Seven keys that the menu passes over and the one that leaves it.
        EXPECT_EQ(fresh.t.console.key_waits, 8) << leave;
        EXPECT_EQ(fresh.t.row_text(1), padded("Copy Files")) << leave;
        EXPECT_EQ(fresh.t.drive_events.lines, Rows{}) << leave;
    }
}

TEST_F(CopyFiles, every_visit_starts_from_the_root_of_drive_a)
{
    t.session.copy_from = "C:\\CP10";
    run("1<C-End>a:\\drivers<Enter>4");
    EXPECT_EQ(t.session.copy_from, "A:\\DRIVERS");

    // The first visit left A:\DRIVERS in the session, so this picture shows that a new visit sets
    // the directory back and does not just find it unchanged.
    look();
    run("4");
    EXPECT_EQ(seen.at(0)[3], padded("    1 - Drive to copy from             A:\\"));
}

TEST_F(CopyFiles, the_directory_to_copy_from_changes_only_to_a_checked_entry)
{
    const struct {
        std::string_view keys;  // after the menu's 1 or D, then 4 leaves
        std::string_view copy_from;
        int beeps;
    } cases[] = {
        {"<C-End>a:\\drivers<Enter>", "A:\\DRIVERS", 0},
        {"<End>DRIVERS<Enter>", "A:\\DRIVERS", 0},
        {"<C-End>DRIVERS<Enter>", "A:\\", 1},
        {"<C-End>a:\\fresh<Enter>Y", "A:\\FRESH", 0},
        {"<C-End>a:\\fresh<Enter>N", "A:\\", 0},
        {"<C-End>c:\\cp10<F1>", "A:\\", 0},
        {"<Enter>", "A:\\", 0},
    };
    for (const auto& c : cases) {
        for (std::string_view item : {"1", "d", "D"}) {
            CopyFilesMachine fresh;
            // The closing 4 must reach the menu in each case, so a refused or abandoned entry has
            // to come back there and not leave the menu.
            fresh.run(std::string(item) + std::string(c.keys) + "4");
            EXPECT_EQ(fresh.t.session.copy_from, c.copy_from) << item << c.keys;
            EXPECT_EQ(fresh.t.console.beeps, c.beeps) << item << c.keys;
        }
    }
    CopyFilesMachine made;
    made.run("1<C-End>a:\\fresh<Enter>Y4");
    EXPECT_TRUE(made.t.host_exists('A', "FRESH"));
}

TEST_F(CopyFiles, each_copy_item_checks_both_directories_and_copies_its_file)
{
    const struct {
        std::string_view item;
        std::string_view file;
        std::string_view copied;
    } cases[] = {
        {"2", "ZOZUZE.SYS", "base driver"},   {"c", "ZOZUZE.SYS", "base driver"},
        {"3", "EPSONLQC.SYS", "device driver"}, {"o", "EPSONLQC.SYS", "device driver"},
        {"O", "EPSONLQC.SYS", "device driver"},
    };
    for (const auto& c : cases) {
        CopyFilesMachine fresh;
        fresh.t.console.type(c.item);
        // Taken while the finished report waits for a key. The x then dismisses it and the 4
        // leaves the menu, which has been drawn again.
        fresh.look();
        fresh.run("x4");

        const std::string file(c.file);
        const Rows& rows = fresh.seen.at(0);
        EXPECT_EQ(rows[0], padded("Checking A:\\")) << c.item;
        EXPECT_EQ(rows[1], padded("Checking C:\\CP10\\ZUZ")) << c.item;
        EXPECT_EQ(rows[2], padded("Copying " + file + " from A:\\ to C:\\CP10\\ZUZ")) << c.item;
        EXPECT_EQ(rows[5], padded("A:\\" + file + " was copied to C:\\CP10\\ZUZ\\" + file)) << c.item;
        // These are indexes from 0, screen rows 1 to 3. The position of the last character that is
        // not a space, plus one, gives the length of the text that must be bright.
        for (int row : {0, 1, 2})
            EXPECT_EQ(fresh.seen_attributes.at(0)[row].substr(0, rows[row].find_last_not_of(' ') + 1),
                      std::string(rows[row].find_last_not_of(' ') + 1, 'B'))
                << c.item << row;
        EXPECT_EQ(fresh.t.read_host_file('C', "CP10/ZUZ/" + file), c.copied) << c.item;
        EXPECT_EQ(fresh.t.row_text(1), padded("Copy Files")) << c.item;
    }
}

TEST_F(CopyFiles, a_directory_text_gets_a_separator_by_its_length_alone)
{
    t.console.type("1<C-End>a:\\drivers\\<Enter>2");
    look();
    run("x4");
    const Rows& rows = seen.at(0);
    EXPECT_EQ(rows[0], padded("Checking A:\\DRIVERS\\"));
    EXPECT_EQ(rows[2], padded("Copying ZOZUZE.SYS from A:\\DRIVERS\\ to C:\\CP10\\ZUZ"));
    EXPECT_EQ(rows[5], padded("A:\\DRIVERS\\\\ZOZUZE.SYS was copied to C:\\CP10\\ZUZ\\ZOZUZE.SYS"));
    EXPECT_EQ(t.read_host_file('C', "CP10/ZUZ/ZOZUZE.SYS"), "base driver from DRIVERS");
}

TEST_F(CopyFiles, a_device_without_a_driver_of_its_own_copies_a_file_named_dot_sys)
{
    set_device_from_catalogue(t.session.settings, 112);
    // The first look shows the menu before 3 is taken, the second the report that the copy leaves
    // behind.
    look();
    t.console.type("3");
    look();
    run("x4");
    EXPECT_EQ(seen.at(0)[7], padded("    3 - Copy .SYS to                   C:\\CP10\\ZUZ"));
    EXPECT_EQ(seen.at(1)[2], padded("Copying .SYS from A:\\ to C:\\CP10\\ZUZ"));
    EXPECT_EQ(seen.at(1)[4], padded("Could not find A:\\.SYS"));
    EXPECT_EQ(t.console.beeps, 1);
}

TEST_F(CopyFiles, a_refused_check_abandons_the_copy_and_draws_the_menu_again)
{
    const struct {
        std::string_view name;
        std::string_view keys;  // the menu's 2 and the answer that refuses
        Rows report;  // rows 1 and 2 while the refusing question is asked
    } cases[] = {
        {"no disk, cancelled", "<Eject:A>22", {padded("Checking A:\\"), padded("")}},
        {"ZUZ drivers directory not made", "2N", {padded("Checking A:\\"), padded("Checking C:\\NEW\\ZUZ")}},
    };
    for (const auto& c : cases) {
        CopyFilesMachine fresh;
        fresh.t.session.settings.zuz_path = "C:\\NEW\\ZUZ";
        // Splits off the last character, the answer, so that the look falls between question and
        // answer. This works because each answer is a single character and not a named key in
        // angle brackets.
        fresh.t.console.type(c.keys.substr(0, c.keys.size() - 1));
        fresh.look();
        fresh.t.console.type(c.keys.substr(c.keys.size() - 1));
        fresh.look();
        fresh.run("4");
        // With no disk in A the second row is still blank: the source is checked before the
        // target, and a refusal there ends the item.
        EXPECT_EQ(Rows(fresh.seen.at(0).begin(), fresh.seen.at(0).begin() + 2), c.report) << c.name;
        EXPECT_EQ(fresh.seen.at(1)[0], padded("Copy Files")) << c.name;
        EXPECT_EQ(fresh.t.drive_events.lines, Rows{}) << c.name;
        // The item, the answer and the 4; ejecting the disk counts as no key.
        EXPECT_EQ(fresh.t.console.key_waits, 3) << c.name;
    }
}

TEST_F(CopyFiles, an_insert_disk_prompt_on_the_way_lets_the_copy_go_on)
{
    t.console.type("<Eject:A>2");
    look();
    // The disk must be in before Enter accepts the offered 1, Continue, or the drive would still
    // be empty when it is tried again.
    t.console.type("<Insert:A><Enter>");
    look();
    run("x4");
    EXPECT_EQ(seen.at(0)[0], padded("Checking A:\\"));
    EXPECT_EQ(seen.at(0)[24], padded("Please insert the ZUZ drivers disk into A:\\.  1 Continue; 2 Cancel 1"));
    EXPECT_EQ(seen.at(1)[5], padded("A:\\ZOZUZE.SYS was copied to C:\\CP10\\ZUZ\\ZOZUZE.SYS"));
}

TEST_F(CopyFiles, a_zuz_drivers_path_too_long_for_a_file_name_is_refused)
{
    t.session.settings.zuz_path = "C:\\" + std::string(184, 'Z');
    look();
    t.console.type("2");
    look();
    run("4");
    EXPECT_EQ(seen.at(1)[0], padded("Copy Files"));
    EXPECT_EQ(t.console.beeps, 1);
    EXPECT_EQ(t.console.pauses_ms, std::vector<int>{2000});
    EXPECT_EQ(t.drive_events.lines, Rows{});

    CopyFilesMachine longest;
    longest.t.session.settings.zuz_path = "C:\\" + std::string(183, 'Z');
    longest.run("2Nx4");
    EXPECT_EQ(longest.t.console.beeps, 0);
}

}  // namespace
}  // namespace zuz
