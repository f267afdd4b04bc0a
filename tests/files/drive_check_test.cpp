/*
 * Runs check_drive on a simulated machine and pins down its result along with row 25, the beeps,
 * the key waits and the cursor. Keys and disk insertions are queued on the console before the
 * call, because the check uses them up while it runs. A result of 1 means go on, 0 that the user
 * cancelled or the drive could not be read. Each machine gets the critical error handler before a
 * drive is probed, and one test reaches that handler directly through a plain open. In the
 * attribute strings B is bright, n is normal and a dot is a cell still as it was at the start.
 */
#include "files/drive_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/screen_look.h"
#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using testing::Disk;
using testing::padded;
using testing::TestSession;

// A machine as the installer has it when a check runs: the handler in
// place, the normal colour set, an empty diskette drive A and a second
// fixed drive D.
struct DriveCheck : ::testing::Test {
    DriveCheck()
    {
        install_critical_error_handler(t.session);
        ui::set_normal(t.machine);
        t.mount_diskette('A', Disk::out);
        t.mount_fixed('D');
    }

    // Row 25 as it stands when the next key is taken.
    void snapshot_status_line_at_next_key()
    {
        // The prompt is wiped before check_drive returns, so its look can only be caught while a
        // key is awaited. Queue this at the point in the key script where the picture is wanted.
        t.console.then([this] {
            status_text = t.row_text(25);
            status_attributes = t.row_attributes(25);
            cursor_column = t.machine.screen.cursor_column();
        });
    }

    TestSession t;
    // These stay empty or 0 until a queued snapshot has run.
    std::string status_text;
    std::string status_attributes;
    int cursor_column = 0;
};

TEST_F(DriveCheck, asks_for_the_disk_and_continues_once_it_is_in)
{
    // Must come before the keys are typed, so that the picture shows the first prompt.
    snapshot_status_line_at_next_key();
    t.console.type("<Insert:A><Enter>");

    EXPECT_EQ(check_drive(t.session, "A:\\"), 1);

    EXPECT_EQ(status_text, padded("Please insert the ZUZ drivers disk into A:\\.  1 Continue; 2 Cancel 1"));
    // Request and "1 C" bright, "ontinue; " normal, "2 " bright, "C" normal,
    // "a" bright, "ncel " normal, the default 1 bright, the rest as cleared.
    const std::string expected_attributes = std::string(49, 'B') + std::string(9, 'n') + "BB" + "n" + "B" +
                                            std::string(5, 'n') + "B" + std::string(12, 'n');
    // The runs add up to the whole row: 49 + 9 + 2 + 1 + 1 + 5 + 1 + 12 = 80.
    EXPECT_EQ(status_attributes, expected_attributes);
    // Columns count from 1, so the cursor rests on the default 1 that ends the prompt.
    EXPECT_EQ(cursor_column, 68);
    EXPECT_EQ(t.console.beeps, 1);
    EXPECT_EQ(t.row_text(25), padded(""));
    EXPECT_EQ(t.row_attributes(25), std::string(80, 'n'));
    EXPECT_EQ(t.machine.screen.attribute(), ui::normal_colour);
}

TEST_F(DriveCheck, every_cancel_key_gives_zero)
{
    // Each key gets a machine of its own, so no key or message left by the one before can decide
    // the result.
    for (std::string_view keys : {"2", "a", "A", "0", "<F1>", "<F7>"}) {
        TestSession fresh;
        install_critical_error_handler(fresh.session);
        fresh.mount_diskette('A', Disk::out);
        fresh.console.type(keys);
        EXPECT_EQ(check_drive(fresh.session, "A:\\"), 0) << keys;
        EXPECT_FALSE(fresh.console.keys_left()) << keys;
        EXPECT_EQ(fresh.row_text(25), padded("")) << keys;
    }
}

TEST_F(DriveCheck, continue_without_the_disk_asks_again_as_often_as_wanted)
{
    // Other keys are passed over; each Continue probes again and prompts anew.
    t.console.type("x<Up><F2>1c <Enter>");
    // Taken after four vain Continues, so it shows that a repeated prompt reads like the first.
    snapshot_status_line_at_next_key();
    t.console.type("<Insert:A>C");

    EXPECT_EQ(check_drive(t.session, "A:\\"), 1);
    // One beep for each prompt: the first, then one after each of 1, c, space and Enter with the
    // drive still empty. The last C finds the disk and prompts no more.
    EXPECT_EQ(t.console.beeps, 5);
    // The three keys passed over (x, Up, F2) and the five Continue keys; putting the disk in takes
    // no key wait.
    EXPECT_EQ(t.console.key_waits, 8);
    EXPECT_EQ(status_text.substr(0, 44), "Please insert the ZUZ drivers disk into A:\\.");
}

TEST_F(DriveCheck, a_drive_that_answers_leaves_the_screen_alone)
{
    t.machine.screen.move_cursor(7, 3);
    // An ordinary root, a folder this test never makes and a drive letter it never mounts all give
    // 1, so that result does not promise that the path exists.
    for (const char* path : {"D:\\", "C:\\NOWHERE", "Q:\\"}) {
        EXPECT_EQ(check_drive(t.session, path), 1) << path;
        EXPECT_EQ(t.console.key_waits, 0) << path;
        EXPECT_EQ(t.row_text(25), std::string(80, ' ')) << path;
        // Had the status line been written and cleared again, the cells would read n instead of
        // dots.
        EXPECT_EQ(t.row_attributes(25), std::string(80, '.')) << path;
    }
    EXPECT_EQ(t.machine.screen.cursor_column(), 7);
    EXPECT_EQ(t.machine.screen.cursor_row(), 3);
}

TEST_F(DriveCheck, another_disk_error_is_told_and_waits_for_an_ordinary_key)
{
    // The first reopen fails with an I/O error, so the check takes the road of a failing drive,
    // not that of a missing disk, and does not ask for one.
    t.host.fail(platform::HostCall::reopen, 1, testing::HostFault::io_error);
    t.console.type("<Up><PgDn><F2>x");

    EXPECT_EQ(check_drive(t.session, "D:\\"), 0);

    EXPECT_EQ(t.session.hard_error_code, platform::critical_error::general_failure);
    // Unlike the insert prompt, this message is still on the row after the check returns.
    EXPECT_EQ(t.row_text(25), padded("Could not read D:\\.  Press a key to continue."));
    EXPECT_EQ(t.row_attributes(25).substr(0, 45), std::string(45, 'B'));
    EXPECT_EQ(t.console.beeps, 1);
    // Up, PgDn and F2 are each waited for and passed over; x is the fourth key and ends the wait.
    EXPECT_EQ(t.console.key_waits, 4);
    EXPECT_EQ(t.machine.screen.attribute(), ui::normal_colour);
}

TEST_F(DriveCheck, f1_ends_the_could_not_read_wait)
{
    // The folder behind D: is deleted while the drive stays mounted, so the probe fails without an
    // injected fault.
    std::filesystem::remove(t.host_path('D'));
    t.console.type("<F1>");
    EXPECT_EQ(check_drive(t.session, "D:\\"), 0);
    EXPECT_FALSE(t.console.keys_left());
}

TEST_F(DriveCheck, puts_back_drive_directory_and_cursor_on_every_road)
{
    t.make_host_directory('C', "CP10");
    t.make_host_directory('D', "SUB");
    ASSERT_EQ(t.machine.dos.change_directory("C:\\CP10"), platform::DosError::none);
    ASSERT_EQ(t.machine.dos.change_directory("D:\\SUB"), platform::DosError::none);
    t.machine.screen.move_cursor(12, 9);
    t.console.type("2");

    // The two roads are a cancelled prompt on A: and a drive that answers at once on D:.
    EXPECT_EQ(check_drive(t.session, "A:\\"), 0);
    EXPECT_EQ(check_drive(t.session, "D:\\"), 1);

    // Drives count from 0 for A:, so 2 is C: and, below, 3 is D:.
    EXPECT_EQ(t.machine.dos.current_drive(), 2);
    EXPECT_EQ(t.machine.dos.current_directory(), "C:\\CP10");
    // The probed drive itself stays where the probe took it.
    EXPECT_EQ(t.machine.dos.current_directory(3), "D:\\");
    EXPECT_EQ(t.machine.screen.cursor_column(), 12);
    EXPECT_EQ(t.machine.screen.cursor_row(), 9);
}

TEST_F(DriveCheck, a_device_error_is_printed_and_fails_the_request_without_a_disk_error)
{
    // A value no disk error leaves here, so finding it unchanged shows that the handler stored no
    // code for a device.
    t.session.hard_error_code = -1;
    // The handler prints at the cursor, which is why the text is looked for on row 10.
    t.machine.screen.move_cursor(1, 10);

    const platform::OpenResult opened = t.machine.dos.open("C:\\LPT1", platform::FileMode::write_text);

    EXPECT_EQ(opened.error, platform::DosError::fail_on_critical_error);
    EXPECT_EQ(t.row_text(10), padded("device error"));
    EXPECT_EQ(t.session.hard_error_code, -1);
    EXPECT_FALSE(t.host_exists('C', "LPT1"));
}


// A diskette image that cannot be used: its reason stands above the
// message, broken between words where it is longer than a row.
TEST(DriveCheckImage, a_refused_diskette_image_is_told_with_its_reason)
{
    // One unusable image and the two rows its reason fills; a reason that fits on one row stands
    // on 24 and leaves 23 blank.
    struct Case {
        std::uint16_t sector_bytes;  // 0: no boot sector at all, only zeros
        std::vector<std::string> rows;  // 23 and 24
    };
    // The second reason breaks after "512," because that row already holds 78 characters and "
    // 1024," would make 84, past the 80 columns.
    const Case cases[] = {
        {0, {"", "The disk in A: cannot be used: it holds no FAT volume (no boot sector)."}},
        {8192,
         {"The disk in A: cannot be used: its sector size (8192 bytes) is not one of 512,",
          "1024, 2048 and 4096."}},
    };
    for (const Case& c : cases) {
        TestSession t;
        install_critical_error_handler(t.session);
        ui::set_normal(t.machine);
        std::string sector(1474560, '\0');
        if (c.sector_bytes != 0) {
            // The sector size goes in low byte first: 8192 is 0x2000, so 0x00 and then 0x20.
            const std::uint8_t fields[] = {0xEB, 0x3C, 0x90, 0, 0, 0, 0, 0, 0, 0, 0,
                                           static_cast<std::uint8_t>(c.sector_bytes), static_cast<std::uint8_t>(c.sector_bytes >> 8),
                                           1, 1, 0, 2, 224, 0, 0x40, 0x0B, 0xF0, 9, 0};
            sector.replace(0, sizeof fields, reinterpret_cast<const char*>(fields), sizeof fields);
            sector[510] = '\x55';
            sector[511] = '\xAA';
        }
        const std::string image = t.temp_root + "/a.img";
        // The unnamed stream closes at the end of this statement, so the whole image is on disk
        // before it is mounted.
        std::ofstream(image, std::ios::binary) << sector;
        // Mounting reports no error even for these images; the refusal only shows once the drive
        // is checked.
        ASSERT_EQ(t.machine.dos.mount_image('A', image, 0, platform::DriveKind::diskette), "");
        t.console.type("x");

        EXPECT_EQ(check_drive(t.session, "A:\\"), 0);

        EXPECT_EQ(t.row_text(23), padded(c.rows[0])) << c.sector_bytes;
        EXPECT_EQ(t.row_text(24), padded(c.rows[1])) << c.sector_bytes;
        EXPECT_EQ(t.row_attributes(24).substr(0, c.rows[1].size()), std::string(c.rows[1].size(), 'n'));
        EXPECT_EQ(t.row_text(25), padded("Could not read A:\\.  Press a key to continue."));
        // disk_refusal gives the bare reason: the 31 characters of "The disk in A: cannot be used:
        // " and the final full stop are cut from the row, hence the length less 32.
        EXPECT_EQ(t.machine.dos.disk_refusal('A'), c.rows[0].empty() ? c.rows[1].substr(31, c.rows[1].size() - 32)
                                                                    : "its sector size (8192 bytes) is not one of "
                                                                      "512, 1024, 2048 and 4096");
    }
}

}  // namespace
}  // namespace zuz
