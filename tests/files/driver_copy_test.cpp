/*
 * Drives the driver file copy through a simulated machine and checks its result, the screen, the
 * files and the reported drive events together. A run passes through the source check, the probe
 * of the destination drive, the overwrite question if a file is there, the copying, and a verdict
 * with a closing key. Scripted keys must therefore hold an answer for each prompt met, then one
 * for the close. Failed copies are expected to beep for the verdict and to leave the destination
 * as it was.
 */
#include "files/driver_copy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files/drive_check.h"
#include "support/screen_look.h"
#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using platform::HostCall;
using testing::HostFault;
using testing::Disk;
using testing::padded;
using testing::TestSession;

constexpr const char* source_path = "A:\\ZOZUZE.SYS";
constexpr const char* destination_path = "C:\\ZUZ\\ZOZUZE.SYS";

// Each run of 256 bytes holds every value once, and each run starts 3 higher than the one before:
// byte 0 is 0, byte 256 is 3, byte 4096 is 48. A swapped or repeated 4096-byte block next to its
// neighbour therefore shows up in the comparison, which a plain repeating count would not reveal.
std::string every_byte_value(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i + i / 256 * 3) & 0xFF);
    return bytes;
}

// A machine as the Copy Files menu leaves it for the copy: the handler in
// place, the drivers disk in drive A, the ZUZ drivers directory C:\ZUZ, and
// the menu's "Copying" line on row 1 of a cleared screen.
struct Copying {
    Copying()
    {
        install_critical_error_handler(t.session);
        // The colour is set before the screen is cleared, so that untouched parts of a row read as
        // normal (n) in the attribute checks.
        ui::set_normal(t.machine);
        t.mount_diskette('A');
        t.make_host_directory('C', "ZUZ");
        t.machine.screen.clear();
        // The line end leaves the cursor at the start of row 2. The row numbers in the tests rest
        // on this: two blank rows, then a verdict on row 4 when nothing else is printed.
        t.machine.screen.write("Copying ZOZUZE.SYS from A:\\ to C:\\ZUZ\r\n");
    }

    int copy(const char* destination = destination_path, const char* source = source_path)
    {
        return copy_driver_file(t.session, destination, source);
    }

    // Both ends are included, so rows(2, 4) gives three texts; each is the full width of the
    // screen, which is why expectations are padded.
    std::vector<std::string> rows(int from, int to) const
    {
        std::vector<std::string> texts;
        for (int row = from; row <= to; ++row)
            texts.push_back(t.row_text(row));
        return texts;
    }

    // The names in C:\ZUZ: a hidden name would be a half-written file.
    std::vector<std::string> destination_folder() const { return t.host_entries('C', "ZUZ"); }

    TestSession t;
};

using Rows = std::vector<std::string>;

TEST(DriverCopy, copies_every_byte_of_files_of_any_size)
{
    // The sizes stand on and to either side of 4096 and 65536, where a block loop could drop or
    // add a byte. Zero must still create a file, and 300000 needs several blocks.
    for (std::size_t size : {0UL, 1UL, 4095UL, 4096UL, 4097UL, 65535UL, 65536UL, 65537UL, 300000UL}) {
        Copying m;
        const std::string bytes = every_byte_value(size);
        m.t.write_host_file('A', "ZOZUZE.SYS", bytes);
        // With no file at the destination there is no overwrite question, so the single key
        // answers the closing prompt.
        m.t.console.type("x");
        EXPECT_EQ(m.copy(), 1) << size;
        EXPECT_TRUE(m.t.read_host_file('C', "ZUZ/ZOZUZE.SYS") == bytes) << size;
        EXPECT_EQ(m.destination_folder(), Rows{"ZOZUZE.SYS"}) << size;
        EXPECT_EQ(m.t.console.beeps, 0) << size;
    }
}

TEST(DriverCopy, a_copy_reports_its_verdict_and_waits_on_the_status_line)
{
    Copying m;
    m.t.write_host_file('A', "ZOZUZE.SYS", "driver");
    std::string status_line;
    // Taken as the closing key is read, this proves that the prompt was up during the wait and not
    // just left on the row afterwards.
    m.t.console.then([&] { status_line = m.t.row_text(25); });
    m.t.console.type("x");

    EXPECT_EQ(m.copy(), 1);

    EXPECT_EQ(m.rows(2, 4), (Rows{padded(""), padded(""), padded("A:\\ZOZUZE.SYS was copied to C:\\ZUZ\\ZOZUZE.SYS")}));
    // The whole verdict is bright: 13 characters of source, 15 of " was copied to " and 17 of
    // destination make 45.
    EXPECT_EQ(m.t.row_attributes(4).substr(0, 45), std::string(45, 'B'));
    EXPECT_EQ(status_line, padded("Press a key to continue."));
    EXPECT_EQ(m.t.row_attributes(25).substr(0, 24), std::string(24, 'B'));
    EXPECT_EQ(m.t.row_attributes(25).substr(24), std::string(56, 'n'));
    EXPECT_EQ(m.t.machine.screen.attribute(), ui::normal_colour);
    // One event for the finished file; failed copies below expect none.
    EXPECT_EQ(m.t.drive_events.lines, Rows{"wrote C:\\ZUZ\\ZOZUZE.SYS"});
    EXPECT_EQ(m.t.console.key_waits, 1);
}

TEST(DriverCopy, a_missing_source_shows_the_help_text)
{
    Copying m;
    m.t.console.type("x");

    EXPECT_EQ(m.copy(), 0);

    const Rows expected{
        padded(""),
        padded("Could not find A:\\ZOZUZE.SYS"),
        padded(""),
        padded("Check that you have specified the right drive to copy"),
        padded("from.  Also, make sure the ZUZ drivers disk is in the"),
        padded("correct drive.  If you don't have the driver, contact"),
        padded("Vellumworks for additional drivers.  See Chromaplane"),
        padded("manual for the address and phone number."),
        padded(""),
        padded("NOTE:  Some devices come with their own ZUZ driver."),
        padded("       Check the owners manual for your device."),
        padded(""),
        padded("A:\\ZOZUZE.SYS was not copied to C:\\ZUZ\\ZOZUZE.SYS"),
        padded(""),
    };
    EXPECT_EQ(m.rows(2, 15), expected);
    EXPECT_EQ(m.t.row_attributes(3).substr(0, 28), std::string(28, 'B'));
    EXPECT_EQ(m.t.row_attributes(12).substr(0, 46), std::string(46, 'B'));
    // The help text and the verdict share one beep, and no key is asked for between them.
    EXPECT_EQ(m.t.console.beeps, 1);
    EXPECT_EQ(m.t.console.key_waits, 1);
    EXPECT_EQ(m.destination_folder(), Rows{});
}

TEST(DriverCopy, the_help_text_comes_before_the_destination_drive_is_probed)
{
    Copying m;
    // Drive B is empty, so probing it would raise the insert-disk prompt with its own beep, and x
    // would not answer that prompt. One beep and one wait show that the missing source ended the
    // copy first.
    m.t.mount_diskette('B', Disk::out);
    m.t.console.type("x");

    EXPECT_EQ(m.copy("B:\\ZOZUZE.SYS"), 0);

    EXPECT_EQ(m.t.row_text(3), padded("Could not find A:\\ZOZUZE.SYS"));
    EXPECT_EQ(m.t.console.beeps, 1);
    EXPECT_EQ(m.t.console.key_waits, 1);
}

TEST(DriverCopy, a_destination_drive_that_does_not_answer_ends_the_copy)
{
    const struct {
        std::string_view name;
        std::optional<HostFault> fault;  // on the destination drive's folder; none: the disk is out
        std::string_view keys;
        int beeps;
    } cases[] = {
        {"insert-disk prompt cancelled", std::nullopt, "2x", 2},
        {"could not read", HostFault::io_error, "xx", 2},
    };
    for (const auto& c : cases) {
        Copying m;
        m.t.write_host_file('A', "ZOZUZE.SYS", "driver");
        m.t.mount_diskette('B', c.fault ? Disk::in : Disk::out);
        // The fault is set for the second folder opening, so the first one goes through and the
        // source is still found.
        if (c.fault)
            m.t.host.fail(HostCall::open_folder, 2, *c.fault);
        m.t.console.type(c.keys);

        EXPECT_EQ(m.copy("B:\\ZOZUZE.SYS"), 0) << c.name;

        // The drive's trouble is told on the status line alone, so the verdict stands on row 4
        // just as after a good copy.
        EXPECT_EQ(m.rows(2, 4),
                  (Rows{padded(""), padded(""), padded("A:\\ZOZUZE.SYS was not copied to B:\\ZOZUZE.SYS")}))
            << c.name;
        EXPECT_EQ(m.t.console.beeps, c.beeps) << c.name;
        EXPECT_EQ(m.t.row_text(25), padded("Press a key to continue.")) << c.name;
        EXPECT_FALSE(m.t.console.keys_left()) << c.name;
    }
}

TEST(DriverCopy, the_overwrite_question_takes_only_its_answers)
{
    const struct {
        std::string_view keys;  // the answer, then the closing key
        int copied;
        int key_waits;
    } cases[] = {
        {"Yx", 1, 2},         {"yx", 1, 2},  {"<Enter>x", 1, 2}, {"<Space><Up>q<F2>Yx", 1, 6},
        {"Nx", 0, 2},         {"nx", 0, 2},  {"0x", 0, 2},       {"<F1>x", 0, 2},
        {"<F7>x", 0, 2},      {"<Space>Nx", 0, 3},
    };
    for (const auto& c : cases) {
        Copying m;
        m.t.write_host_file('A', "ZOZUZE.SYS", "new driver");
        m.t.write_host_file('C', "ZUZ/ZOZUZE.SYS", "old driver");
        std::string question_row;
        int question_column = 0;
        // Queued ahead of the keys, this sees the question before any answer is taken, for
        // comparison with the same row after the copy.
        m.t.console.then([&] {
            question_row = m.t.row_text(3);
            question_column = m.t.machine.screen.cursor_column();
        });
        m.t.console.type(c.keys);

        EXPECT_EQ(m.copy(), c.copied) << c.keys;

        EXPECT_EQ(question_row, padded("C:\\ZUZ\\ZOZUZE.SYS already exists, overwrite it? Yes")) << c.keys;
        // The path takes 17 columns and the question with its spaces 31, so the cursor rests on
        // the Y of Yes at column 49.
        EXPECT_EQ(question_column, 49) << c.keys;
        const std::string verdict = c.copied == 1 ? "A:\\ZOZUZE.SYS was copied to C:\\ZUZ\\ZOZUZE.SYS"
                                                  : "A:\\ZOZUZE.SYS was not copied to C:\\ZUZ\\ZOZUZE.SYS";
        // The key is never echoed: Yes stays whatever the answer.
        EXPECT_EQ(m.rows(3, 6), (Rows{question_row, padded(""), padded(""), padded(verdict)})) << c.keys;
        EXPECT_EQ(m.t.read_host_file('C', "ZUZ/ZOZUZE.SYS"), c.copied == 1 ? "new driver" : "old driver") << c.keys;
        // The question itself is silent; the one beep belongs to the verdict when the copy was
        // refused.
        EXPECT_EQ(m.t.console.beeps, 1 - c.copied) << c.keys;
        EXPECT_EQ(m.t.console.key_waits, c.key_waits) << c.keys;
    }
}

TEST(DriverCopy, a_destination_that_cannot_be_created_is_told_once)
{
    // A folder of the file's name; and an existing file that turns out not to
    // be writable once the user agreed to replace it.
    const struct {
        std::string_view name;
        bool folder_in_the_way;
        std::string_view keys;
        // A folder in the way raises no question, so the report comes on row 3. After a question
        // on row 3 and a blank row it comes on row 5.
        int report_row;
    } cases[] = {
        {"a folder of that name", true, "x", 3},
        {"a file that cannot be written", false, "Yx", 5},
    };
    for (const auto& c : cases) {
        Copying m;
        m.t.write_host_file('A', "ZOZUZE.SYS", "driver");
        if (c.folder_in_the_way) {
            m.t.make_host_directory('C', "ZUZ/ZOZUZE.SYS");
        } else {
            m.t.write_host_file('C', "ZUZ/ZOZUZE.SYS", "old driver");
            // The fault is armed only as the question waits for its answer. Armed earlier, it
            // could also hit the openings made before the question and the test would not reach
            // the yes.
            m.t.console.then([&m] {
                m.t.host.fail(HostCall::open_at, 1, HostFault::access_denied, testing::FaultRepeat::from_then_on);
            });
        }
        m.t.console.type(c.keys);

        EXPECT_EQ(m.copy(), 0) << c.name;

        EXPECT_EQ(m.rows(c.report_row, c.report_row + 3),
                  (Rows{padded("Could not create C:\\ZUZ\\ZOZUZE.SYS"), padded(""), padded(""),
                        padded("A:\\ZOZUZE.SYS was not copied to C:\\ZUZ\\ZOZUZE.SYS")}))
            << c.name;
        EXPECT_EQ(m.t.row_attributes(c.report_row).substr(0, 34), std::string(34, 'B')) << c.name;
        // The report and the verdict that follows three rows below it share a single beep.
        EXPECT_EQ(m.t.console.beeps, 1) << c.name;
        EXPECT_EQ(m.t.drive_events.lines, Rows{}) << c.name;
    }
}

TEST(DriverCopy, a_file_is_never_copied_onto_itself)
{
    // Each destination is A:\ZOZUZE.SYS under another name.
    for (const char* destination : {"A:\\ZOZUZE.SYS", "a:\\zozuze.sys", "A:\\.\\ZOZUZE.SYS", "A:\\SUB\\..\\ZOZUZE.SYS",
                                    "B:\\ZOZUZE.SYS", "D:\\ZOZUZE.SYS"}) {
        Copying m;
        m.t.write_host_file('A', "zozuze.sys", "the one driver");
        m.t.make_host_directory('A', "SUB");
        platform::Dos& dos = m.t.machine.dos;
        // B and D are mounted on the very host folder that serves as A, so one file is reached
        // through three drive letters.
        ASSERT_EQ(dos.mount('B', m.t.host_path('A'), platform::DriveKind::diskette), platform::DosError::none);
        ASSERT_EQ(dos.mount('D', m.t.host_path('A'), platform::DriveKind::fixed), platform::DosError::none);
        m.t.console.type("x");

        EXPECT_EQ(m.copy(destination), 0) << destination;

        EXPECT_EQ(m.rows(2, 3), (Rows{padded(""), padded("File cannot be copied onto itself")})) << destination;
        EXPECT_EQ(m.t.row_text(6), padded("A:\\ZOZUZE.SYS was not copied to " + std::string(destination)))
            << destination;
        EXPECT_EQ(m.t.read_host_file('A', "zozuze.sys"), "the one driver") << destination;
        EXPECT_EQ(m.t.host_entries('A'), (Rows{"SUB", "zozuze.sys"})) << destination;
        EXPECT_EQ(m.t.drive_events.lines, Rows{}) << destination;
        EXPECT_EQ(m.t.console.beeps, 1) << destination;
        // One wait is the closing prompt alone: the existing file must not lead to an overwrite
        // question, where a yes would go on to the copying.
        EXPECT_EQ(m.t.console.key_waits, 1) << destination;
    }
}

TEST(DriverCopy, the_current_drive_and_directory_are_put_back)
{
    // One source is there and one is missing, so both the successful road and the early end
    // through the help text are covered.
    for (const char* source : {source_path, "A:\\MISSING.SYS"}) {
        Copying m;
        m.t.write_host_file('A', "ZOZUZE.SYS", "driver");
        m.t.mount_fixed('D');
        m.t.make_host_directory('D', "WORK");
        // Drive 3 is D, counting from 0 for A. Being neither source nor destination, it shows any
        // drive change that was not undone.
        m.t.machine.dos.select_drive(3);
        ASSERT_EQ(m.t.machine.dos.change_directory("D:\\WORK"), platform::DosError::none);
        m.t.console.type("x");

        m.copy(destination_path, source);

        EXPECT_EQ(m.t.machine.dos.current_drive(), 3) << source;
        EXPECT_EQ(m.t.machine.dos.current_directory(), "D:\\WORK") << source;
        EXPECT_EQ(m.t.machine.dos.current_directory(2), "C:\\") << source;
    }
}

TEST(DriverCopy, the_closing_prompt_takes_an_extended_key_whole)
{
    for (std::string_view key : {"<Up>", "<F2>", "<F1>", "<C-End>", "x"}) {
        Copying m;
        m.t.write_host_file('A', "ZOZUZE.SYS", "driver");
        m.t.console.type(key);
        // PC extended keys arrive as two codes. If the closing prompt took just the first, the
        // read after the copy would get the leftover second code instead of this 4.
        m.t.console.type("4");
        m.copy();
        EXPECT_EQ(ui::read_key(m.t.machine), '4') << key;
    }
}

TEST(DriverCopyFaults, a_full_disk_part_way_reports_not_copied)
{
    Copying m;
    m.t.write_host_file('A', "ZOZUZE.SYS", every_byte_value(300000));
    // The third write fails, so two writes have already succeeded and there is partial data to get
    // rid of.
    m.t.host.fail(HostCall::write, 3, HostFault::disk_full);
    m.t.console.type("x");

    EXPECT_EQ(m.copy(), 0);

    EXPECT_EQ(m.t.row_text(4), padded("A:\\ZOZUZE.SYS was not copied to C:\\ZUZ\\ZOZUZE.SYS"));
    EXPECT_EQ(m.t.console.beeps, 1);
    // The listing includes hidden names, so an empty one means that neither a short driver nor a
    // half-written working file was left.
    EXPECT_EQ(m.destination_folder(), Rows{});
    EXPECT_EQ(m.t.drive_events.lines, Rows{});
}

TEST(DriverCopyFaults, a_source_that_cannot_be_read_to_its_end_is_not_copied)
{
    Copying m;
    m.t.write_host_file('A', "ZOZUZE.SYS", every_byte_value(300000));
    m.t.write_host_file('C', "ZUZ/ZOZUZE.SYS", "old driver");
    // Armed at the overwrite question, the fault falls in the copying that follows the yes: one
    // read succeeds and the next fails.
    m.t.console.then([&m] { m.t.host.fail(HostCall::read, 2, HostFault::io_error); });
    m.t.console.type("Yx");

    EXPECT_EQ(m.copy(), 0);

    EXPECT_EQ(m.t.row_text(6), padded("A:\\ZOZUZE.SYS was not copied to C:\\ZUZ\\ZOZUZE.SYS"));
    // Agreeing to overwrite does not give up the old driver; it must remain whole until the new
    // one has been read to its end.
    EXPECT_EQ(m.t.read_host_file('C', "ZUZ/ZOZUZE.SYS"), "old driver");
    EXPECT_EQ(m.destination_folder(), Rows{"ZOZUZE.SYS"});
}

}  // namespace
}  // namespace zuz
