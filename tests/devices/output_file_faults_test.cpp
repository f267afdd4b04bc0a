// The output file of the port choice, on a current drive that is a folder
// or a FAT12 image, swept over every host call with every fault the host
// can meet (on an image, every read, write, seek and sync of it): a new
// output file is made empty or not at all, an existing one is never
// touched, the port names the file exactly when it stands, nothing else is
// left on the drive, and the user is told exactly when the port was not
// set; fsck.fat -n finds at most lost clusters on the image.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/port_choice.h"
#include "files/drive_check.h"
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

constexpr std::string_view output_file = "PLOTS/OUT.PLT";

// Why the port was not set: the file could not be made (or looked for),
// the drive could not be read, or the folder could not be entered.
bool told_not_set(const TestSession& t, const SweptDrive& drive)
{
    for (const std::string& message : {"Invalid path. "s, "Could not read " + drive.dos_path("") + ".",
                                       "Could not read " + drive.dos_path("PLOTS") + ".",
                                       "Could not make " + drive.dos_path("PLOTS")})
        if (testing::shown_on_status_line(t, message))
            return true;
    return false;
}

void check(TestSession& t, const FaultPoint& point, const SweptDrive& drive,
           const std::optional<std::string>& older_file)
{
    const std::optional<std::string> now = drive.read(t, output_file);
    if (older_file) {
        EXPECT_EQ(now, older_file) << "an existing output file was touched";
    } else {
        EXPECT_TRUE(!now || now->empty()) << "a new output file that is not empty";
    }
    const InstallSettings& s = t.session.settings;
    const bool set = s.port == drive.dos_path(output_file);
    if (set) {
        EXPECT_EQ(s.port_is_file, 1);
        EXPECT_EQ(s.port_is_serial, 0);
    } else {
        EXPECT_EQ(s.port, "LPT1");
        EXPECT_EQ(s.port_is_file, 0);
    }
    if (testing::expect_place_put_back_or_told(t, point, drive.dos_path("")))
        testing::expect_told_exactly(point, set, told_not_set(t, drive));
    if (!point.crashed && !older_file) {
        EXPECT_EQ(set, now.has_value()) << "the port names a file that is not there, or the other way round";
        EXPECT_EQ(testing::events_tell_of_change(t, drive.dos_path(output_file)), set);
    }
    if (older_file) {
        EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
    }
    std::vector<std::string> expected{"PLOTS/"};
    if (now)
        expected.emplace_back(output_file);
    EXPECT_EQ(drive.entries(t), expected);
    drive.expect_volume_sound(t, point);
}

void sweep(SweptDrive drive, const std::optional<std::string>& older_file, std::string_view operation)
{
    const testing::FaultScenario scenario{
        .prepare =
            [drive, older_file](TestSession& t) {
                drive.prepare(t);
                install_critical_error_handler(t.session);
                t.session.settings = default_settings();
                drive.make_directory(t, "PLOTS");
                if (older_file)
                    drive.put_file(t, output_file, *older_file);
                // Y answers the overwrite question, or the create prompt
                // that a folder which could not be entered brings up, or
                // the keys that a drive that could not be read waits for.
                t.console.type("8" + drive.dos_path(output_file) + "<Enter>YYY");
            },
        .operation = [](TestSession& t) { choose_port(t.session); },
        .check = [drive, older_file](TestSession& t, const FaultPoint& point) {
            check(t, point, drive, older_file);
        },
    };
    drive.sweep(scenario, operation);
}

class OutputFileFaults : public testing::SweptDriveTest {};
INSTANTIATE_TEST_SUITE_P(Drives, OutputFileFaults, testing::every_swept_drive(), testing::swept_drive_name);

TEST_P(OutputFileFaults, ANewOutputFileIsMadeEmptyOrNotAtAll)
{
    sweep(drive(), std::nullopt, "new output file");
}

TEST_P(OutputFileFaults, AnExistingOutputFileIsNeverTouched)
{
    sweep(drive(), "an older plot", "existing output file");
}

}  // namespace
}  // namespace zuz
