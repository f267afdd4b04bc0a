// The settings file as a run of the program loads and saves it, swept over
// every host call with every fault the host can meet: the file is the old
// one or the complete new one, nothing is left beside it, and the user is
// told exactly when it was not saved, or when it could not be read and the
// defaults were used instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/program.h"
#include "state/install_settings.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using namespace std::string_literals;
using testing::FaultPoint;
using testing::TestSession;
using testing::with_crlf;

// A plotter on a serial port, its lines ended by line feeds alone.
const std::string old_file =
    "D:\\ZUZ\n219\nCOM1\nPORTRAIT\nA4\n6\n6\nN/A\nON\nEVEN\n2400\nE\n7\n2\nC\n\x00\n\x01\n"s;

// The settings as they come out after the user changed the start-up drive
// to D, from the file or, when it could not be read, from the defaults.
std::string saved(InstallSettings settings)
{
    settings.config_drive = 'D';
    return with_crlf(format_settings(settings));
}

std::string saved_from_file()
{
    std::size_t next = 0;
    return saved(parse_settings([&] { return next < old_file.size() ? static_cast<unsigned char>(old_file[next++]) : -1; }));
}

void check(TestSession& t, const FaultPoint& point)
{
    const std::string now = t.read_host_file('C', "RADOVIVI.SET");
    const bool from_file = now == saved_from_file();
    const bool from_defaults = now == saved(default_settings());
    EXPECT_TRUE(now == old_file || from_file || from_defaults) << "the file is neither the old one nor a new one";
    const bool changed = from_file || from_defaults;
    testing::expect_told_exactly(point, changed, testing::shown_on_status_line(t, "Settings not saved. "));

    // The read road: the defaults stand in for a file that could not be
    // read, and the user is told so.
    const bool told_unreadable = testing::shown_on_status_line(t, "Settings could not be read.  Defaults used. ");
    if (!point.crashed) {
        EXPECT_EQ(told_unreadable, t.session.settings.device_code == 105) << "the defaults were used untold";
        EXPECT_EQ(testing::events_tell_of_change(t, "C:\\RADOVIVI.SET"), changed);
    }
    if (from_defaults) {
        EXPECT_TRUE(told_unreadable) << "the file was read, but the defaults were saved";
    }
    EXPECT_EQ(testing::visible_entries(t, 'C'), std::vector<std::string>{"RADOVIVI.SET"});
}

TEST(SettingsFaults, LoadedAndSavedTheFileIsTheOldOneOrANewOneWhole)
{
    const testing::FaultScenario scenario{
        .prepare = [](TestSession& t) {
            t.write_host_file('C', "RADOVIVI.SET", old_file);
            // Continue, the start-up drive D, exit: no fault can bring up
            // a question on the way.
            t.console.type("Y2D8Y");
        },
        .operation = [](TestSession& t) { run_installer(t.session); },
        .check = check,
    };
    testing::expect_every_call_covered(scenario, "settings load and save");
}

}  // namespace
}  // namespace zuz
