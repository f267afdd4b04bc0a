// The driver copy between image drives, swept over every read, write, seek
// and sync of the images: the drivers diskette A: and the destination D:
// are FAT12 images. The destination, read back by mtools, is the older
// driver or the complete new one; the source is never touched; the verdict
// says "was not copied" exactly when the destination did not get the new
// driver; fsck.fat -n finds at most lost clusters on either.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "driver_copy_fixture.h"
#include "files/drive_check.h"
#include "files/driver_copy.h"
#include "support/fat_tools.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;
using testing::new_driver;
using testing::screen_shows;

std::string source_image(const TestSession& t) { return t.temp_root + "/drivers.img"; }
std::string target_image(const TestSession& t) { return t.temp_root + "/target.img"; }

void sweep_copy(const std::optional<std::string>& older_driver, std::string_view operation)
{
    const testing::FaultScenario scenario{
        .prepare =
            [older_driver](TestSession& t) {
                testing::make_image(source_image(t), testing::FatSize::fat12);
                testing::put_file(source_image(t), "::ZOZUZE.SYS", new_driver());
                testing::make_image(target_image(t), testing::FatSize::fat12);
                testing::run_tool({"mmd", "-i", target_image(t), "::ZUZ"});
                if (older_driver)
                    testing::put_file(target_image(t), "::ZUZ/ZOZUZE.SYS", *older_driver);
                ASSERT_EQ(t.machine.dos.mount_image('A', source_image(t), 0, platform::DriveKind::diskette), "");
                ASSERT_EQ(t.machine.dos.mount_image('D', target_image(t), 0, platform::DriveKind::fixed), "");
                install_critical_error_handler(t.session);
                ui::set_normal(t.machine);
                t.machine.screen.clear();
                t.console.type("YYY");
            },
        .operation =
            [](TestSession& t) { copy_driver_file(t.session, "D:\\ZUZ\\ZOZUZE.SYS", "A:\\ZOZUZE.SYS"); },
        .check =
            [older_driver](TestSession& t, const FaultPoint& point) {
                EXPECT_TRUE(testing::image_file(source_image(t), "::ZOZUZE.SYS") == new_driver())
                    << "the source was changed";
                const std::optional<std::string> now = testing::image_file(target_image(t), "::ZUZ/ZOZUZE.SYS");
                const bool changed = now == new_driver();
                EXPECT_TRUE(changed || now == older_driver) << "neither the older driver nor the new one";
                testing::expect_told_exactly(point, changed, screen_shows(t, " was not copied to "));
                if (!point.crashed) {
                    EXPECT_EQ(testing::events_tell_of_change(t, "D:\\ZUZ\\ZOZUZE.SYS"), changed);
                }
                const testing::Lost lost = point.nth == 0 ? testing::Lost::refused : testing::Lost::allowed;
                EXPECT_EQ(testing::check_volume(source_image(t), testing::Lost::refused), "");
                EXPECT_EQ(testing::check_volume(target_image(t), lost), "");
            },
    };
    testing::sweep_image_faults(scenario, operation);
}

TEST(ImageDriverCopyFaults, ANewDriverIsWholeOrNotThere)
{
    sweep_copy(std::nullopt, "driver copy");
}

TEST(ImageDriverCopyFaults, ADriverCopiedOverAnOlderOneIsTheOlderOneOrTheNewOneWhole)
{
    sweep_copy("an older driver", "driver copy over an older driver");
}

}  // namespace
}  // namespace zuz
