// The settings file as a run of the program loads and saves it, on a
// current drive that is a folder or a FAT12 image, swept over every host
// call with every fault the host can meet (on an image, every read, write,
// seek and sync of it): the file, read back by the host or by mtools, is
// the old one or the complete new one, nothing is left beside it, and the
// user is told exactly when it was not saved, or when it could not be read
// and the defaults were used instead (which then replace it only after a
// change), each message with its beep; fsck.fat -n finds at most lost
// clusters on the image.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/program.h"
#include "state/install_settings.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using namespace std::string_literals;
using testing::FaultPoint;
using testing::SweptDrive;
using testing::TestSession;
using testing::with_crlf;

// A plotter on a serial port, its lines ended by line feeds alone, with
// blank lines after them that make it longer than a cluster: replacing it
// on an image frees a chain.
const std::string old_file = "D:\\ZUZ\n219\nCOM1\nPORTRAIT\nA4\n6\n6\nN/A\nON\nEVEN\n2400\nE\n7\n2\nC\n\x00\n\x01\n"s +
                             std::string(600, '\n');

// Whether the user changed a setting: the start-up drive, to D.
enum class Change { none, drive };

// The settings as the run saves them, from the file or, when it could not
// be read, from the defaults.
std::string saved(InstallSettings settings, Change change)
{
    if (change == Change::drive)
        settings.config_drive = 'D';
    return with_crlf(format_settings(settings));
}

std::string saved_from_file(Change change)
{
    std::size_t next = 0;
    return saved(parse_settings([&] { return next < old_file.size() ? static_cast<unsigned char>(old_file[next++]) : -1; }),
                 change);
}

void check(TestSession& t, const FaultPoint& point, const SweptDrive& drive, Change change)
{
    const std::optional<std::string> now = drive.read(t, "RADOVIVI.SET");
    const bool from_file = now == saved_from_file(change);
    const bool from_defaults = now == saved(default_settings(), change);
    EXPECT_TRUE(now == old_file || from_file || from_defaults) << "the file is neither the old one nor a new one";
    const bool changed = from_file || from_defaults;

    // The read road: the defaults stand in for a file that could not be
    // read, and the user is told so. Such a file is written over only
    // when the user changed a setting.
    const bool told_unreadable = testing::shown_on_status_line(t, "Settings could not be read.  Defaults used. ");
    const bool wanted = change == Change::drive || !told_unreadable;
    if (wanted)
        testing::expect_told_exactly(point, changed, testing::shown_on_status_line(t, "Settings not saved. "));
    if (!point.crashed) {
        EXPECT_EQ(told_unreadable, t.session.settings.device_code == 105) << "the defaults were used untold";
        EXPECT_EQ(testing::events_tell_of_change(t, drive.dos_path("RADOVIVI.SET")), changed);
        // The introduction beeps and its title pauses besides.
        testing::expect_each_message_heard_once(t, 1, 1);
    }
    if (from_defaults) {
        EXPECT_TRUE(told_unreadable) << "the file was read, but the defaults were saved";
    }
    if (!wanted) {
        EXPECT_EQ(now, old_file) << "a file that could not be read was written over, though nothing changed";
    }
    EXPECT_EQ(drive.entries(t), std::vector<std::string>{"RADOVIVI.SET"});
    drive.expect_volume_sound(t, point);
}

void sweep(SweptDrive drive, Change change, std::string_view operation)
{
    const testing::FaultScenario scenario{
        .prepare =
            [drive, change](TestSession& t) {
                // The program starts at the drive's root, where it keeps
                // its settings.
                drive.prepare(t);
                drive.put_file(t, "RADOVIVI.SET", old_file);
                // Continue, the start-up drive D or nothing, exit: no fault
                // can bring up a question on the way.
                t.console.type(change == Change::drive ? "Y2D8Y" : "Y8Y");
            },
        .operation = [](TestSession& t) { run_installer(t.session); },
        .check = [drive, change](TestSession& t, const FaultPoint& point) { check(t, point, drive, change); },
    };
    drive.sweep(scenario, operation);
}

class SettingsFaults : public testing::SweptDriveTest {};
INSTANTIATE_TEST_SUITE_P(Drives, SettingsFaults, testing::every_swept_drive(), testing::swept_drive_name);

TEST_P(SettingsFaults, LoadedAndSavedTheFileIsTheOldOneOrANewOneWhole)
{
    sweep(drive(), Change::drive, "settings load and save");
}

TEST_P(SettingsFaults, WithNothingChangedAFileThatCouldNotBeReadIsKept)
{
    sweep(drive(), Change::none, "settings load and save, nothing changed");
}

}  // namespace
}  // namespace zuz
