// The whole installer from its first screen to its end, and how it ends when
// the keys stop coming at any moment: it unwinds to its end without waiting
// for a key again, and nothing on any drive changes after that moment.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_session.h"

namespace zuz {
namespace {

using testing::TestSession;

// The typical installation: a plotter on COM1 with six pens, both driver
// files copied (C:\CP10\ZUZ made on the way), the start-up files changed,
// the settings saved on leaving.
const std::vector<std::string> typical_road = {
    "Y",                                      // the introduction
    "1", "1", "2", "M", "2",                  // the form, plotters, page 2: the 7475A
    "2", "4", "<Enter>",                      // port COM1, its setup as it stands
    "5", "6", "0",                            // six pens, back to the main menu
    "6", "2", "Y", "x", "3", "x", "4",        // Copy Files: both files
    "7", "Y", "x",                            // Complete Installation, the notice
    "8",                                      // leave
};

void prepare(TestSession& t)
{
    t.mount_diskette('A');
    t.write_host_file('A', "ZOZUZE.SYS", std::string(3000, 'z'));
    t.write_host_file('A', "HPGLPLTR.SYS", std::string(5000, 'h'));
    t.write_host_file('C', "CONFIG.SYS", "FILES=20\r\nBUFFERS=20\r\n");
    t.write_host_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
}

TEST(Installer, TheTypicalRoadChangesTheStartUpFilesAndSavesTheSettings)
{
    TestSession t;
    prepare(t);
    for (const std::string& key : typical_road)
        t.console.type(key);
    const auto before = t.drive_contents();
    run_installer(t.session);
    EXPECT_FALSE(t.console.keys_left());
    const auto after = t.drive_contents();
    EXPECT_NE(after.at("C:CONFIG.SYS"), before.at("C:CONFIG.SYS"));
    EXPECT_NE(after.at("C:AUTOEXEC.BAT"), before.at("C:AUTOEXEC.BAT"));
    EXPECT_EQ(after.at("C:CP10/ZUZ/HPGLPLTR.SYS"), std::string(5000, 'h'));
    EXPECT_TRUE(after.contains("C:CP10/ZUZ/CGI.CFG"));
    EXPECT_EQ(after.size(), before.size() + 6) << "CP10, ZUZ, two drivers, CGI.CFG, the settings";
}

// The keys stop after each number of keys of the road in turn: as when a
// script runs out or the terminal goes away.
TEST(Installer, KeysThatStopComingEndTheRunWithoutAnotherWaitOrChange)
{
    for (std::size_t typed = 0; typed < typical_road.size(); ++typed) {
        SCOPED_TRACE("keys stop after " + std::to_string(typed) + " keys");
        TestSession t;
        prepare(t);
        for (std::size_t i = 0; i < typed; ++i)
            t.console.type(typical_road[i]);
        testing::TestMachine::DriveContents when_stopped;
        int waits_when_stopped = 0;
        t.console.then([&] {
            when_stopped = t.drive_contents();
            waits_when_stopped = t.console.key_waits;
        });
        t.console.stop_keys();

        run_installer(t.session);

        EXPECT_GT(waits_when_stopped, 0) << "the keys were all taken";
        EXPECT_EQ(t.console.key_waits, waits_when_stopped) << "a wait for a key after none could come";
        EXPECT_EQ(t.drive_contents(), when_stopped);
    }
}

}  // namespace
}  // namespace zuz
