// The directory check making a missing directory, swept over every host
// call with every fault the host can meet: the result is 1 only when the
// whole path now stands as a directory, and then nothing is said; no file
// is made anywhere; the drive events tell of each level made; and when the
// result is 0 the user is told why: the path was not made, or the drive
// could not be read (after which it may stand all the same), never that
// it was not made when it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/directory_check.h"
#include "files/drive_check.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;

bool is_directory(const TestSession& t, std::string_view relative)
{
    return std::filesystem::is_directory(t.host_path('C', relative));
}

struct Making {
    bool level_one_there;  // C:\CP10 stands before the check
    int result = 0;
};

void check(TestSession& t, const FaultPoint& point, const Making& m)
{
    const bool made = is_directory(t, "CP10/ZUZ");
    const bool told_not_made = testing::shown_on_status_line(t, "Could not make C:\\CP10\\ZUZ");
    // The drive failed: at its probe, or as the path was entered at last.
    const bool told_unreadable = testing::shown_on_status_line(t, "Could not read C:\\.") ||
                                 testing::shown_on_status_line(t, "Could not read C:\\CP10\\ZUZ.");
    const bool put_back = testing::expect_place_put_back_or_told(t, point, "C:\\");
    if (!point.crashed && put_back) {
        EXPECT_EQ(m.result == 1, made && !told_unreadable) << "the check's result";
        EXPECT_EQ(m.result == 1, !told_not_made && !told_unreadable) << "the result and what the user was told";
    }
    if (!point.crashed) {
        // Every level made is told, and only those.
        std::vector<std::string> expected;
        if (!m.level_one_there && is_directory(t, "CP10"))
            expected.push_back("made C:\\CP10");
        if (made)
            expected.push_back("made C:\\CP10\\ZUZ");
        EXPECT_EQ(t.drive_events.lines, expected);
    }
    if (told_not_made) {
        EXPECT_FALSE(made) << "told not made, but it was";
    }
    // A level may stay made when the one below it could not be, as after
    // the walk that made it; nothing but directories ever appears.
    const std::vector<std::string> root = testing::visible_entries(t, 'C');
    EXPECT_TRUE(root.empty() || root == std::vector<std::string>{"CP10"});
    if (is_directory(t, "CP10")) {
        const std::vector<std::string> level = testing::visible_entries(t, 'C', "CP10");
        EXPECT_TRUE(level.empty() || level == std::vector<std::string>{"ZUZ"});
    }
    if (made) {
        EXPECT_EQ(testing::visible_entries(t, 'C', "CP10/ZUZ"), std::vector<std::string>{});
    }
    if (m.level_one_there) {
        EXPECT_TRUE(is_directory(t, "CP10"));
    }
}

void expect_every_call_covered(bool level_one_there, std::string_view operation)
{
    Making making{level_one_there};
    const testing::FaultScenario scenario{
        .prepare =
            [&making](TestSession& t) {
                making.result = 0;
                install_critical_error_handler(t.session);
                if (making.level_one_there)
                    t.make_host_directory('C', "CP10");
                // Y answers the create prompt, and any other key the ones
                // that a drive that could not be read waits for (at the
                // check, or as the current directory is put back).
                t.console.type("YYY");
            },
        .operation = [&making](TestSession& t) { making.result = check_directory(t.session, "C:\\CP10\\ZUZ"); },
        .check = [&making](TestSession& t, const FaultPoint& point) { check(t, point, making); },
    };
    testing::expect_every_call_covered(scenario, operation);
}

TEST(DirectoryFaults, TwoMissingLevelsAreMadeOrTheUserIsTold)
{
    expect_every_call_covered(false, "directory creation, two levels");
}

TEST(DirectoryFaults, AMissingLastLevelIsMadeOrTheUserIsTold)
{
    expect_every_call_covered(true, "directory creation, the last level");
}

}  // namespace
}  // namespace zuz
