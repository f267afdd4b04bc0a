// The whole typical installation, first key to exit, started in C:\CP10 and
// swept over every host call with every fault the host can meet: the
// settings file lands in the directory the run started in, never in one
// that a check on the way left current (C:\CP10\ZUZ), or the user is told
// it was not saved; and a current directory that could not be put back is
// told too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "shell/program.h"
#include "state/install_settings.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;

// Every RADOVIVI.SET on drive C:, in any case, as a path from its root.
std::vector<std::string> settings_files(const TestSession& t)
{
    std::vector<std::string> found;
    const std::filesystem::path root = t.host_path('C');
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (platform::ascii_upper(entry.path().filename().string()) == "RADOVIVI.SET")
            found.push_back(entry.path().lexically_relative(root).string());
    return found;
}

void check(TestSession& t, const FaultPoint& point)
{
    const std::vector<std::string> found = settings_files(t);
    EXPECT_TRUE(found.empty() || found == std::vector<std::string>{"CP10/RADOVIVI.SET"})
        << "the settings file landed in " << found.front();
    const bool saved = !found.empty() && t.read_host_file('C', found.front()) ==
                                             testing::with_crlf(format_settings(t.session.settings));
    const bool told = testing::shown_on_status_line(t, "Settings not saved. ");
    // A file that could not be read at the start is written over only when
    // a setting changed: then not saving it is no failure to tell.
    if (settings_to_be_saved(t.session))
        testing::expect_told_exactly(point, saved, told);
    else
        EXPECT_FALSE(saved || told);
    testing::expect_place_put_back_or_told(t, point, "C:\\CP10");
}

TEST(TypicalRoadFaults, TheSettingsFileLandsWhereTheRunStartedOrTheUserIsTold)
{
    const testing::FaultScenario scenario{
        .prepare =
            [](TestSession& t) {
                testing::set_up_typical_machine(t);
                // The typical road; then, for whatever a fault brings up (a
                // drive that could not be read waits for a key), 0 leaves
                // any menu and Y answers the exit question.
                std::string keys(testing::typical_road_keys);
                for (int i = 0; i < 20; ++i)
                    keys += "0Y";
                t.console.type(keys);
            },
        .operation = [](TestSession& t) { run_installer(t.session); },
        .check = check,
    };
    testing::expect_every_call_covered(scenario, "the typical installation");
}

}  // namespace
}  // namespace zuz
