// A ZUZ drivers directory too long for the paths of its files, as a
// hand-edited settings file may give it: Copy Files and every writer of
// Complete Installation refuse it alike, with the one message, before they
// write or make anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "config/writers.h"
#include "files/copy_files_menu.h"
#include "files/drive_check.h"
#include "state/install_settings.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::TestSession;

const std::string too_long = "Path too long.  Directories may have at most 186 characters. ";

// Eight-letter levels below the root of C, then a last one, `length`
// characters in all.
std::string deep_directory(std::size_t length)
{
    std::string path = "C:";
    while (path.size() + 9 < length)
        path += "\\DIRECTRY";
    return path + "\\" + std::string(length - path.size() - 1, 'D');
}

std::string host_folder(std::string_view dos_path)
{
    std::string host(dos_path.substr(3));
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

struct Road {
    std::string_view name;
    void (*run)(TestSession& t);
    std::string_view verdict;  // after the reason, when the road refuses; none for Copy Files
};

const Road roads[] = {
    {"Copy Files, item 2", [](TestSession& t) {
         // Any key takes a copy's verdict; the space leaves the menu too.
         t.console.type("2<Space>4");
         copy_files_menu(t.session);
     }, {}},
    {"CONFIG.SYS", [](TestSession& t) { update_config_sys(t.session); }, "CONFIG.SYS not changed. "},
    {"AUTOEXEC.BAT", [](TestSession& t) { update_autoexec(t.session); }, "AUTOEXEC.BAT not changed. "},
    {"CGI.CFG", [](TestSession& t) { write_cgi_cfg(t.session); }, "CGI.CFG file not saved. "},
};

void prepare(TestSession& t, const std::string& zuz_path)
{
    install_critical_error_handler(t.session);
    t.session.settings = default_settings();
    t.session.settings.zuz_path = zuz_path;
    t.mount_diskette('A');
    t.write_host_file('A', "ZOZUZE.SYS", "base driver");
    t.write_host_file('C', "CONFIG.SYS", "FILES=30\r\n");
    t.write_host_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\n");
}

std::vector<std::string> status_lines(std::initializer_list<std::string_view> messages)
{
    std::vector<std::string> lines;
    for (const std::string_view message : messages) {
        std::string line(message);
        line.resize(80, ' ');
        lines.push_back(line);
    }
    return lines;
}

TEST(LongZuzPath, EveryWriterRefusesWhatCopyFilesRefusesBeforeMakingAnything)
{
    const std::string zuz_path = deep_directory(187);
    ASSERT_EQ(zuz_path.size(), 187u);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TestSession t;
        prepare(t, zuz_path);
        road.run(t);
        EXPECT_EQ(t.console.status_lines_at_pauses,
                  road.verdict.empty() ? status_lines({too_long}) : status_lines({too_long, road.verdict}));
        EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{});
        EXPECT_EQ(t.host_entries('C'), (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS"}));
        EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), "FILES=30\r\n");
        EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    }
}

TEST(LongZuzPath, TheLongestDirectoryThatFitsIsUsedByEveryRoad)
{
    const std::string zuz_path = deep_directory(186);
    ASSERT_EQ(zuz_path.size(), 186u);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TestSession t;
        prepare(t, zuz_path);
        t.make_host_directory('C', host_folder(zuz_path));
        road.run(t);
        EXPECT_FALSE(std::ranges::any_of(t.console.status_lines_at_pauses,
                                         [](const std::string& line) { return line.starts_with("Path too long"); }));
        EXPECT_FALSE(t.drive_events.lines.empty());
    }
    TestSession t;
    prepare(t, zuz_path);
    update_config_sys(t.session);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"),
              "FILES=30\r\nDEVICE=" + zuz_path + "\\EPSONLQC.SYS\r\nDEVICE=" + zuz_path + "\\ZOZUZE.SYS /T\r\n");
}

}  // namespace
}  // namespace zuz
