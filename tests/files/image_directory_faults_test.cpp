// The directory check making D:\CP10\ZUZ on a FAT12 image, swept over every
// read, write, seek and sync of the image: the result is 1 only when the
// path stands as a directory (as mtools lists it); the user is told when it
// was not made; nothing but the directories appears; fsck.fat -n finds at
// most lost clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "files/directory_check.h"
#include "files/drive_check.h"
#include "support/fat_tools.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;

std::string image_of(const TestSession& t) { return t.temp_root + "/d.img"; }

// What mdir -/ -b lists of a whole image: "::/CP10/" for a directory, a
// path without the final slash for a file.
struct ToolResultLines {
    std::string text;

    bool has(std::string_view line) const
    {
        return ("\n" + text).find("\n" + std::string(line) + "\n") != std::string::npos;
    }
    int files() const
    {
        int count = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            if (end > start && text[end - 1] != '/')
                ++count;
            start = end + 1;
        }
        return count;
    }
};

void sweep(bool level_one_there, std::string_view operation)
{
    auto result = std::make_shared<int>(0);
    const testing::FaultScenario scenario{
        .prepare =
            [level_one_there, result](TestSession& t) {
                *result = 0;
                testing::make_image(image_of(t), testing::FatSize::fat12);
                if (level_one_there)
                    testing::run_tool({"mmd", "-i", image_of(t), "::CP10"});
                ASSERT_EQ(t.machine.dos.mount_image('D', image_of(t), 0, platform::DriveKind::fixed), "");
                install_critical_error_handler(t.session);
                t.console.type("YY");
            },
        .operation = [result](TestSession& t) { *result = check_directory(t.session, "D:\\CP10\\ZUZ"); },
        .check =
            [level_one_there, result](TestSession& t, const FaultPoint& point) {
                // An empty root is "not found" to mdir.
                const testing::ToolResult listed = testing::run_tool({"mdir", "-/", "-b", "-i", image_of(t), "::"});
                const ToolResultLines listing{listed.status == 0 ? listed.output : std::string()};
                const bool made = listing.has("::/CP10/ZUZ/");
                const bool told_not_made = testing::shown_on_status_line(t, "Could not make D:\\CP10\\ZUZ");
                const bool told_unreadable = testing::shown_on_status_line(t, "Could not read D:\\.") ||
                                             testing::shown_on_status_line(t, "Could not read D:\\CP10\\ZUZ.");
                if (!point.crashed) {
                    EXPECT_EQ(*result == 1, made && !told_unreadable) << listing.text;
                    EXPECT_EQ(*result == 1, !told_not_made && !told_unreadable);
                }
                if (told_not_made) {
                    EXPECT_FALSE(made) << "told not made, but it was";
                }
                if (level_one_there) {
                    EXPECT_TRUE(listing.has("::/CP10/")) << listing.text;
                }
                EXPECT_EQ(listing.files(), 0) << "only directories appear: " << listing.text;
                EXPECT_EQ(testing::check_volume(image_of(t), point.nth == 0 ? testing::Lost::refused
                                                                             : testing::Lost::allowed),
                          "");
            },
    };
    testing::sweep_image_faults(scenario, operation);
}

TEST(ImageDirectoryFaults, TwoMissingLevelsAreMadeOrTheUserIsTold)
{
    sweep(false, "directory creation, two levels");
}

TEST(ImageDirectoryFaults, AMissingLastLevelIsMadeOrTheUserIsTold)
{
    sweep(true, "directory creation, the last level");
}

}  // namespace
}  // namespace zuz
