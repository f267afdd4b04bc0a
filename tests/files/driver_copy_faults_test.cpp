// The driver file copy swept over every host call with every fault the host
// can meet, reading the source included: the destination is the older
// driver or the complete new one, never a part of it; the source is never
// touched; nothing is left beside them; and the verdict says "was not
// copied" exactly when the destination did not get the new driver. Answered
// N, an older driver stays whatever the disk does: one that the drive
// cannot tell is there is never replaced unasked.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver_copy_fixture.h"
#include "files/drive_check.h"
#include "files/driver_copy.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"
#include "ui/screen_conventions.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::TestSession;
using testing::new_driver;
using testing::screen_shows;

struct Copy {
    std::optional<std::string> older_driver;
    char overwrite_answer = 'Y';
    int copied = 0;
};

void check(TestSession& t, const FaultPoint& point, const Copy& c)
{
    const std::string& driver = new_driver();
    EXPECT_TRUE(t.read_host_file('A', "ZOZUZE.SYS") == driver) << "the source was changed";
    const std::optional<std::string> now = t.host_exists('C', "ZUZ/ZOZUZE.SYS")
                                               ? std::optional(t.read_host_file('C', "ZUZ/ZOZUZE.SYS"))
                                               : std::nullopt;
    const bool changed = now == driver;
    EXPECT_TRUE(changed || now == c.older_driver) << "the destination is neither the older driver nor the new one";
    testing::expect_told_exactly(point, changed, screen_shows(t, " was not copied to "));
    if (c.older_driver && c.overwrite_answer == 'N') {
        EXPECT_EQ(now, c.older_driver) << "the older driver was replaced without a yes";
    }
    if (!point.crashed) {
        EXPECT_EQ(c.copied == 1, changed) << "the copy's result";
        EXPECT_EQ(screen_shows(t, "A:\\ZOZUZE.SYS was copied to C:\\ZUZ\\ZOZUZE.SYS"), changed);
        EXPECT_EQ(t.console.beeps > 0, !changed);
        EXPECT_EQ(testing::events_tell_of_change(t, "C:\\ZUZ\\ZOZUZE.SYS"), changed);
    }
    EXPECT_EQ(testing::visible_entries(t, 'C', "ZUZ"), now ? std::vector<std::string>{"ZOZUZE.SYS"}
                                                          : std::vector<std::string>{});
    EXPECT_EQ(testing::visible_entries(t, 'A'), std::vector<std::string>{"ZOZUZE.SYS"});
}

void expect_every_call_covered(const std::optional<std::string>& older_driver, std::string_view operation,
                               char overwrite_answer = 'Y')
{
    // Shared by the three steps of each run; one run at a time.
    Copy copy{older_driver, overwrite_answer};
    const testing::FaultScenario scenario{
        .prepare =
            [&copy](TestSession& t) {
                copy.copied = 0;
                // As the Copy Files menu leaves the machine for the copy.
                install_critical_error_handler(t.session);
                ui::set_normal(t.machine);
                t.mount_diskette('A');
                t.write_host_file('A', "ZOZUZE.SYS", new_driver());
                t.make_host_directory('C', "ZUZ");
                if (copy.older_driver)
                    t.write_host_file('C', "ZUZ/ZOZUZE.SYS", *copy.older_driver);
                t.machine.screen.clear();
                // The answer to the overwrite question, the keys that a
                // drive that could not be read waits for, and the closing
                // prompt.
                t.console.type(std::string(4, copy.overwrite_answer));
            },
        .operation =
            [&copy](TestSession& t) { copy.copied = copy_driver_file(t.session, "C:\\ZUZ\\ZOZUZE.SYS", "A:\\ZOZUZE.SYS"); },
        .check = [&copy](TestSession& t, const FaultPoint& point) { check(t, point, copy); },
    };
    testing::expect_every_call_covered(scenario, operation);
}

TEST(DriverCopyFaults, ANewDriverIsWholeOrNotThere)
{
    expect_every_call_covered(std::nullopt, "driver copy");
}

TEST(DriverCopyFaults, ADriverCopiedOverAnOlderOneIsTheOlderOneOrTheNewOneWhole)
{
    expect_every_call_covered("an older driver", "driver copy over an older driver");
}

TEST(DriverCopyFaults, AnOlderDriverKeptOnNoStaysWhateverTheDiskDoes)
{
    expect_every_call_covered("an older driver", "driver copy over an older driver answered N", 'N');
}

}  // namespace
}  // namespace zuz
