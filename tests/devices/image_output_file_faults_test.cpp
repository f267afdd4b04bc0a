// The output file of the port choice on a current drive that is a FAT12
// image, swept over every read, write, seek and sync of the image: a new
// output file, read back by mtools, is made empty or not at all; an
// existing one is never touched; the port names the file exactly when it
// stands; nothing else appears on the volume; the user is told exactly when
// the port was not set; fsck.fat -n finds at most lost clusters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/port_choice.h"
#include "files/drive_check.h"
#include "state/install_settings.h"
#include "support/fat_tools.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;

constexpr std::string_view typed_path = "D:\\PLOTS\\OUT.PLT";

std::string image_of(const TestSession& t) { return t.temp_root + "/d.img"; }

// Why the port was not set: the file could not be made (or looked for),
// the drive could not be read, or the folder could not be entered.
bool told_not_set(const TestSession& t)
{
    for (const std::string_view message :
         {"Invalid path. ", "Could not read D:\\.", "Could not read D:\\PLOTS.", "Could not make D:\\PLOTS"})
        if (testing::shown_on_status_line(t, message))
            return true;
    return false;
}

void check(TestSession& t, const FaultPoint& point, const std::optional<std::string>& older_file)
{
    const std::optional<std::string> now = testing::image_file(image_of(t), "::PLOTS/OUT.PLT");
    if (older_file) {
        EXPECT_EQ(now, older_file) << "an existing output file was touched";
    } else {
        EXPECT_TRUE(!now || now->empty()) << "a new output file that is not empty";
    }
    const InstallSettings& s = t.session.settings;
    const bool set = s.port == typed_path;
    if (set) {
        EXPECT_EQ(s.port_is_file, 1);
        EXPECT_EQ(s.port_is_serial, 0);
    } else {
        EXPECT_EQ(s.port, "LPT1");
        EXPECT_EQ(s.port_is_file, 0);
    }
    if (testing::expect_place_put_back_or_told(t, point, "D:\\"))
        testing::expect_told_exactly(point, set, told_not_set(t));
    if (!point.crashed && !older_file) {
        EXPECT_EQ(set, now.has_value()) << "the port names a file that is not there, or the other way round";
        EXPECT_EQ(testing::events_tell_of_change(t, "D:\\PLOTS\\OUT.PLT"), set);
    }
    if (older_file) {
        EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
    }
    std::vector<std::string> expected{"::/PLOTS/"};
    if (now)
        expected.push_back("::/PLOTS/OUT.PLT");
    EXPECT_EQ(testing::image_entries(image_of(t)), expected);
    EXPECT_EQ(testing::check_volume(image_of(t), point.nth == 0 ? testing::Lost::refused : testing::Lost::allowed),
              "");
}

testing::FaultScenario scenario(const std::optional<std::string>& older_file)
{
    return {
        .prepare =
            [older_file](TestSession& t) {
                testing::make_image(image_of(t), testing::FatSize::fat12);
                testing::run_tool({"mmd", "-i", image_of(t), "::PLOTS"});
                if (older_file)
                    testing::put_file(image_of(t), "::PLOTS/OUT.PLT", *older_file);
                ASSERT_EQ(t.machine.dos.mount_image('D', image_of(t), 0, platform::DriveKind::fixed), "");
                t.machine.dos.select_drive(3);
                install_critical_error_handler(t.session);
                t.session.settings = default_settings();
                // Y answers the overwrite question, or the create prompt
                // that a folder which could not be entered brings up, or
                // the keys that a drive that could not be read waits for.
                t.console.type("8" + std::string(typed_path) + "<Enter>YYY");
            },
        .operation = [](TestSession& t) { choose_port(t.session); },
        .check = [older_file](TestSession& t, const FaultPoint& point) { check(t, point, older_file); },
    };
}

TEST(ImageOutputFileFaults, ANewOutputFileIsMadeEmptyOrNotAtAll)
{
    testing::sweep_image_faults(scenario(std::nullopt), "new output file");
}

TEST(ImageOutputFileFaults, AnExistingOutputFileIsNeverTouched)
{
    testing::sweep_image_faults(scenario("an older plot"), "existing output file");
}

}  // namespace
}  // namespace zuz
