// Saved copies of the start-up files, made from the main menu on a start-up
// drive that is a folder or a FAT12 image, swept over every host call with
// every fault the host can meet (on an image, every read, write, seek and
// sync of it): the copy, read back by the host or by mtools, is the older
// copy or the complete new one, the start-up file is never touched,
// nothing is left beside them, and "File not saved. " is shown exactly
// when the copy was not made, with its beep; fsck.fat -n finds at most
// lost clusters on the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "files/drive_check.h"
#include "shell/main_menu.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::SweptDrive;
using testing::TestSession;

struct SavedCopy {
    std::string keys;  // in the main menu
    std::string source;
    std::string copy;
    std::optional<std::string> older_copy;
};

// Longer than one host read, with a line longer than the pieces the copy
// reads and lines ended by line feeds alone, which the copy ends with
// carriage returns: the start-up file and its copy.
struct StartupText {
    std::string file;
    std::string copy;
};

StartupText startup_text()
{
    StartupText text;
    text.file = "@ECHO OFF\r\nREM " + std::string(300, 'x') + "\r\n";
    text.copy = text.file;
    for (int i = 0; i < 400; ++i) {
        const std::string line = "SET LINE" + std::to_string(i) + "=C:\\TOOLS";
        text.file += line + "\n";
        text.copy += line + "\r\n";
    }
    return text;
}

void check(TestSession& t, const FaultPoint& point, const SweptDrive& drive, const SavedCopy& c)
{
    const StartupText text = startup_text();
    EXPECT_EQ(drive.read(t, c.source), text.file) << "the start-up file was changed";
    const std::optional<std::string> now = drive.read(t, c.copy);
    const bool changed = now == text.copy;
    EXPECT_TRUE(changed || now == c.older_copy) << "the copy is neither the older one nor the new one";
    testing::expect_told_exactly(point, changed, testing::shown_on_status_line(t, "File not saved. "));
    if (c.older_copy && changed) {
        EXPECT_TRUE(testing::shown_on_status_line(t, "File exists.  Overwrite? (Y/N) "))
            << "the older copy was replaced without the user's leave";
    }
    if (!point.crashed) {
        EXPECT_EQ(testing::events_tell_of_change(t, drive.dos_path(c.copy)), changed);
        testing::expect_each_message_heard_once(t);
    }
    std::vector<std::string> expected{c.source};
    if (now)
        expected.push_back(c.copy);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drive.entries(t), expected);
    drive.expect_volume_sound(t, point);
}

void sweep(const SweptDrive& drive, const SavedCopy& c, std::string_view operation)
{
    const testing::FaultScenario scenario{
        .prepare =
            [drive, c](TestSession& t) {
                install_critical_error_handler(t.session);
                drive.prepare(t);
                drive.put_file(t, c.source, startup_text().file);
                if (c.older_copy)
                    drive.put_file(t, c.copy, *c.older_copy);
                // The drive chosen as the start-up drive where it is not
                // C:, then the copy; then Y for the overwrite question, or
                // for the key that a drive that cannot be read waits for,
                // and exit, twice over for a question that did not come.
                const std::string choice = drive.letter() == 'C' ? "" : "2" + std::string(1, drive.letter());
                t.console.type(choice + c.keys + "Y8Y8Y");
            },
        .operation = [](TestSession& t) { run_main_menu(t.session); },
        .check = [drive, c](TestSession& t, const FaultPoint& point) { check(t, point, drive, c); },
    };
    drive.sweep(scenario, operation);
}

class SavedCopyFaults : public testing::SweptDriveTest {};
INSTANTIATE_TEST_SUITE_P(Drives, SavedCopyFaults, testing::every_swept_drive(), testing::swept_drive_name);

TEST_P(SavedCopyFaults, AnAutoexecCopyOverAnOlderOneIsTheOlderOneOrTheNewOneWhole)
{
    const SavedCopy c{"3<Enter>", "AUTOEXEC.BAT", "AUTOEXEC.SAV", "an older copy\r\n"};
    sweep(drive(), c, "saved copy of AUTOEXEC.BAT over an older one");
}

TEST_P(SavedCopyFaults, ANewConfigCopyIsWholeOrNotThere)
{
    const SavedCopy c{"4<Enter>", "CONFIG.SYS", "CONFIG.SAV", std::nullopt};
    sweep(drive(), c, "new saved copy of CONFIG.SYS");
}

}  // namespace
}  // namespace zuz
