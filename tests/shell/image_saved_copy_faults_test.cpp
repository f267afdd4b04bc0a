// Saved copies of the start-up files on a start-up drive that is a FAT12
// image, made from the main menu, swept over every read, write, seek and
// sync of the image: the copy, read back by mtools, is the older copy or
// the complete new one; the start-up file is never touched; "File not
// saved. " is shown exactly when the copy was not made; fsck.fat -n finds
// at most lost clusters.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files/drive_check.h"
#include "shell/main_menu.h"
#include "support/fat_tools.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;

struct SavedCopy {
    std::string keys;  // in the main menu
    std::string source;
    std::string copy;
    std::optional<std::string> older_copy;
};

const std::string startup_file = "@ECHO OFF\r\nREM " + std::string(300, 'x') + "\r\nSET A=1\r\n";

std::string image_of(const TestSession& t) { return t.temp_root + "/startup.img"; }

testing::FaultScenario scenario(const SavedCopy& c)
{
    return {
        .prepare =
            [c](TestSession& t) {
                testing::make_image(image_of(t), testing::FatSize::fat12);
                testing::put_file(image_of(t), "::" + c.source, startup_file);
                if (c.older_copy)
                    testing::put_file(image_of(t), "::" + c.copy, *c.older_copy);
                ASSERT_EQ(t.machine.dos.mount_image('D', image_of(t), 0, platform::DriveKind::fixed), "");
                install_critical_error_handler(t.session);
                // D: chosen as the start-up drive, then the copy.
                t.console.type("2D" + c.keys + "Y8Y8Y");
            },
        .operation = [](TestSession& t) { run_main_menu(t.session); },
        .check =
            [c](TestSession& t, const FaultPoint& point) {
                EXPECT_EQ(testing::image_file(image_of(t), "::" + c.source), startup_file)
                    << "the start-up file was changed";
                const std::optional<std::string> now = testing::image_file(image_of(t), "::" + c.copy);
                const bool changed = now == startup_file;
                EXPECT_TRUE(changed || now == c.older_copy) << "the copy is neither the older one nor the new one";
                testing::expect_told_exactly(point, changed, testing::shown_on_status_line(t, "File not saved. "));
                if (!point.crashed) {
                    EXPECT_EQ(testing::events_tell_of_change(t, "D:\\" + c.copy), changed);
                }
                EXPECT_EQ(testing::check_volume(image_of(t), point.nth == 0 ? testing::Lost::refused
                                                                             : testing::Lost::allowed),
                          "");
            },
    };
}

TEST(ImageSavedCopyFaults, AnAutoexecCopyOverAnOlderOneIsTheOlderOneOrTheNewOneWhole)
{
    const SavedCopy c{"3<Enter>", "AUTOEXEC.BAT", "AUTOEXEC.SAV", "an older copy\r\n"};
    testing::sweep_image_faults(scenario(c), "saved copy of AUTOEXEC.BAT over an older one");
}

TEST(ImageSavedCopyFaults, ANewConfigCopyIsWholeOrNotThere)
{
    const SavedCopy c{"4<Enter>", "CONFIG.SYS", "CONFIG.SAV", std::nullopt};
    testing::sweep_image_faults(scenario(c), "new saved copy of CONFIG.SYS");
}

}  // namespace
}  // namespace zuz
