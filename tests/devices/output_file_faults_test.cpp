// The output file of the port choice swept over every host call with every
// fault the host can meet: a new output file is made empty or not at all, an
// existing one is never touched, the port names the file exactly when it
// stands, nothing else is left in its folder, and the user is told exactly
// when the port was not set.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/port_choice.h"
#include "files/drive_check.h"
#include "state/install_settings.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;

constexpr std::string_view typed_path = "C:\\PLOTS\\OUT.PLT";

// Why the port was not set: the file could not be made (or looked for),
// the drive could not be read, or the folder could not be entered.
bool told_not_set(const TestSession& t)
{
    for (const std::string_view message :
         {"Invalid path. ", "Could not read C:\\.", "Could not read C:\\PLOTS.", "Could not make C:\\PLOTS"})
        if (testing::shown_on_status_line(t, message))
            return true;
    return false;
}

void check(TestSession& t, const FaultPoint& point, const std::optional<std::string>& older_file)
{
    const std::optional<std::string> now =
        t.host_exists('C', "PLOTS/OUT.PLT") ? std::optional(t.read_host_file('C', "PLOTS/OUT.PLT")) : std::nullopt;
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
    if (testing::expect_place_put_back_or_told(t, point, "C:\\"))
        testing::expect_told_exactly(point, set, told_not_set(t));
    if (!point.crashed && !older_file) {
        EXPECT_EQ(set, now.has_value()) << "the port names a file that is not there, or the other way round";
        EXPECT_EQ(testing::events_tell_of_change(t, "C:\\PLOTS\\OUT.PLT"), set);
    }
    if (older_file) {
        EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
    }
    EXPECT_EQ(testing::visible_entries(t, 'C'), std::vector<std::string>{"PLOTS"});
    EXPECT_EQ(testing::visible_entries(t, 'C', "PLOTS"),
              now ? std::vector<std::string>{"OUT.PLT"} : std::vector<std::string>{});
}

testing::FaultScenario scenario(const std::optional<std::string>& older_file)
{
    return {
        .prepare =
            [older_file](TestSession& t) {
                install_critical_error_handler(t.session);
                t.session.settings = default_settings();
                t.make_host_directory('C', "PLOTS");
                if (older_file)
                    t.write_host_file('C', "PLOTS/OUT.PLT", *older_file);
                // Y answers the overwrite question, or the create prompt
                // that a folder which could not be entered brings up, or
                // the keys that a drive that could not be read waits for.
                t.console.type("8" + std::string(typed_path) + "<Enter>YYY");
            },
        .operation = [](TestSession& t) { choose_port(t.session); },
        .check = [older_file](TestSession& t, const FaultPoint& point) { check(t, point, older_file); },
    };
}

TEST(OutputFileFaults, ANewOutputFileIsMadeEmptyOrNotAtAll)
{
    testing::expect_every_call_covered(scenario(std::nullopt), "new output file");
}

TEST(OutputFileFaults, AnExistingOutputFileIsNeverTouched)
{
    testing::expect_every_call_covered(scenario("an older plot"), "existing output file");
}

}  // namespace
}  // namespace zuz
