// The driver file copy from the drivers diskette A: to a drive that is a
// folder or a FAT12 image (A: of the same kind), swept over every host call
// with every fault the host can meet (on images, every read, write, seek
// and sync of them), reading the source included: the destination, read
// back by the host or by mtools, is the older driver or the complete new
// one, never a part of it; the source is never touched; nothing is left
// beside them; and the verdict says "was not copied" exactly when the
// destination did not get the new driver. Answered N, an older driver
// stays whatever the disk does: one that the drive cannot tell is there is
// never replaced unasked. fsck.fat -n finds at most lost clusters on the
// destination image and none on the source.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver_copy_fixture.h"
#include "files/drive_check.h"
#include "files/driver_copy.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::SweptDrive;
using testing::TestSession;
using testing::new_driver;
using testing::screen_shows;

struct Copy {
    std::optional<std::string> older_driver;
    char overwrite_answer = 'Y';
    int copied = 0;
};

void check(TestSession& t, const FaultPoint& point, const SweptDrive& drive, const Copy& c)
{
    const SweptDrive source = drive.diskette();
    const std::string& driver = new_driver();
    EXPECT_TRUE(source.read(t, "ZOZUZE.SYS") == driver) << "the source was changed";
    const std::optional<std::string> now = drive.read(t, "ZUZ/ZOZUZE.SYS");
    const bool changed = now == driver;
    EXPECT_TRUE(changed || now == c.older_driver) << "the destination is neither the older driver nor the new one";
    testing::expect_told_exactly(point, changed, screen_shows(t, " was not copied to "));
    if (c.older_driver && c.overwrite_answer == 'N') {
        EXPECT_EQ(now, c.older_driver) << "the older driver was replaced without a yes";
    }
    if (!point.crashed) {
        EXPECT_EQ(c.copied == 1, changed) << "the copy's result";
        EXPECT_EQ(screen_shows(t, source.dos_path("ZOZUZE.SYS") + " was copied to " + drive.dos_path("ZUZ/ZOZUZE.SYS")),
                  changed);
        EXPECT_EQ(t.console.beeps > 0, !changed);
        EXPECT_EQ(testing::events_tell_of_change(t, drive.dos_path("ZUZ/ZOZUZE.SYS")), changed);
    }
    const std::vector<std::string> expected =
        now ? std::vector<std::string>{"ZUZ/", "ZUZ/ZOZUZE.SYS"} : std::vector<std::string>{"ZUZ/"};
    EXPECT_EQ(drive.entries(t), expected);
    EXPECT_EQ(source.entries(t), std::vector<std::string>{"ZOZUZE.SYS"});
    drive.expect_volume_sound(t, point);
    source.expect_volume_clean(t);
}

void sweep(const SweptDrive& drive, const std::optional<std::string>& older_driver, std::string_view operation,
           char overwrite_answer = 'Y')
{
    // Shared by the three steps of each run; one run at a time.
    Copy copy{older_driver, overwrite_answer};
    const testing::FaultScenario scenario{
        .prepare =
            [&copy, drive](TestSession& t) {
                copy.copied = 0;
                // As the Copy Files menu leaves the machine for the copy.
                install_critical_error_handler(t.session);
                ui::set_normal(t.machine);
                const SweptDrive source = drive.diskette();
                source.prepare(t);
                source.put_file(t, "ZOZUZE.SYS", new_driver());
                drive.prepare(t);
                drive.make_directory(t, "ZUZ");
                if (copy.older_driver)
                    drive.put_file(t, "ZUZ/ZOZUZE.SYS", *copy.older_driver);
                t.machine.screen.clear();
                // The answer to the overwrite question, the keys that a
                // drive that could not be read waits for, and the closing
                // prompt.
                t.console.type(std::string(4, copy.overwrite_answer));
            },
        .operation =
            [&copy, drive](TestSession& t) {
                copy.copied = copy_driver_file(t.session, drive.dos_path("ZUZ/ZOZUZE.SYS").c_str(),
                                               drive.diskette().dos_path("ZOZUZE.SYS").c_str());
            },
        .check = [&copy, drive](TestSession& t, const FaultPoint& point) { check(t, point, drive, copy); },
    };
    drive.sweep(scenario, operation);
}

class DriverCopyFaults : public testing::SweptDriveTest {};
INSTANTIATE_TEST_SUITE_P(Drives, DriverCopyFaults, testing::every_swept_drive(), testing::swept_drive_name);

TEST_P(DriverCopyFaults, ANewDriverIsWholeOrNotThere)
{
    sweep(drive(), std::nullopt, "driver copy");
}

TEST_P(DriverCopyFaults, ADriverCopiedOverAnOlderOneIsTheOlderOneOrTheNewOneWhole)
{
    sweep(drive(), "an older driver", "driver copy over an older driver");
}

TEST_P(DriverCopyFaults, AnOlderDriverKeptOnNoStaysWhateverTheDiskDoes)
{
    sweep(drive(), "an older driver", "driver copy over an older driver answered N", 'N');
}

}  // namespace
}  // namespace zuz
