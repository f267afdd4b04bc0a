// The directory check making a missing directory on a drive that is a
// folder or a FAT12 image, swept over every host call with every fault the
// host can meet (on an image, every read, write, seek and sync of it): the
// result is 1 only when the whole path now stands as a directory (as the
// host or mtools lists it), and then nothing is said; no file is made
// anywhere; the drive events tell of each level made; and when the result
// is 0 the user is told why: the path was not made, or the drive could not
// be read (after which it may stand all the same), never that it was not
// made when it was. fsck.fat -n finds at most lost clusters on the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/directory_check.h"
#include "files/drive_check.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::SweptDrive;
using testing::TestSession;

struct Making {
    bool level_one_there;  // CP10 stands before the check
    int result = 0;
};

void check(TestSession& t, const FaultPoint& point, const SweptDrive& drive, const Making& m)
{
    const std::vector<std::string> entries = drive.entries(t);
    const auto stands = [&entries](std::string_view directory) {
        return std::ranges::find(entries, directory) != entries.end();
    };
    const bool made = stands("CP10/ZUZ/");
    const std::string path = drive.dos_path("CP10/ZUZ");
    const bool told_not_made = testing::shown_on_status_line(t, "Could not make " + path);
    // The drive failed: at its probe, or as the path was entered at last.
    const bool told_unreadable = testing::shown_on_status_line(t, "Could not read " + drive.dos_path() + ".") ||
                                 testing::shown_on_status_line(t, "Could not read " + path + ".");
    const bool put_back = testing::expect_place_put_back_or_told(t, point, drive.dos_path());
    if (!point.crashed && put_back) {
        EXPECT_EQ(m.result == 1, made && !told_unreadable) << "the check's result";
        EXPECT_EQ(m.result == 1, !told_not_made && !told_unreadable) << "the result and what the user was told";
    }
    if (!point.crashed) {
        // Every level made is told, and only those.
        std::vector<std::string> expected;
        if (!m.level_one_there && stands("CP10/"))
            expected.push_back("made " + drive.dos_path("CP10"));
        if (made)
            expected.push_back("made " + path);
        EXPECT_EQ(t.drive_events.lines, expected);
    }
    if (told_not_made) {
        EXPECT_FALSE(made) << "told not made, but it was";
    }
    // A level may stay made when the one below it could not be, as after
    // the walk that made it; nothing but directories ever appears.
    const std::vector<std::vector<std::string>> may_stand = {{}, {"CP10/"}, {"CP10/", "CP10/ZUZ/"}};
    EXPECT_TRUE(std::ranges::find(may_stand, entries) != may_stand.end())
        << "on the drive: " << ::testing::PrintToString(entries);
    if (m.level_one_there) {
        EXPECT_TRUE(stands("CP10/"));
    }
    drive.expect_volume_sound(t, point);
}

void sweep(const SweptDrive& drive, bool level_one_there, std::string_view operation)
{
    Making making{level_one_there};
    const testing::FaultScenario scenario{
        .prepare =
            [&making, drive](TestSession& t) {
                making.result = 0;
                install_critical_error_handler(t.session);
                drive.prepare(t);
                if (making.level_one_there)
                    drive.make_directory(t, "CP10");
                // Y answers the create prompt, and any other key the ones
                // that a drive that could not be read waits for (at the
                // check, or as the current directory is put back).
                t.console.type("YYY");
            },
        .operation =
            [&making, drive](TestSession& t) {
                making.result = check_directory(t.session, drive.dos_path("CP10/ZUZ").c_str());
            },
        .check = [&making, drive](TestSession& t, const FaultPoint& point) { check(t, point, drive, making); },
    };
    drive.sweep(scenario, operation);
}

class DirectoryFaults : public testing::SweptDriveTest {};
INSTANTIATE_TEST_SUITE_P(Drives, DirectoryFaults, testing::every_swept_drive(), testing::swept_drive_name);

TEST_P(DirectoryFaults, TwoMissingLevelsAreMadeOrTheUserIsTold)
{
    sweep(drive(), false, "directory creation, two levels");
}

TEST_P(DirectoryFaults, AMissingLastLevelIsMadeOrTheUserIsTold)
{
    sweep(drive(), true, "directory creation, the last level");
}

}  // namespace
}  // namespace zuz
