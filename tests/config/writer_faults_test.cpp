// Every writer of Complete Installation swept over every host call it makes,
// with every fault the host can meet: whatever happens, the file is the
// complete old one or the complete new one, nothing else is left beside it,
// and the user is told whenever it was not changed: with one beep, on the
// status line (in the bright colour for a start-up file), for the usual two
// seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/writers.h"
#include "files/drive_check.h"
#include "state/install_settings.h"
#include "support/fault_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::FaultScenario;
using testing::TestSession;

// The file a writer changes, before and after.
struct WrittenFile {
    std::string folder = {};  // host folder on drive C, "" for the root
    std::string name = {};    // host name
    std::optional<std::string> old_bytes = {};
    std::string new_bytes = {};
    std::string message = {};  // on the status line when the file was not changed
    // Bright, or in whatever colour an earlier question left (CGI.CFG's).
    bool message_bright = true;
    // The name under which a complete new start-up file waits for its
    // rename: after a crash, or on a disk that stays broken, it cannot be
    // cleared away, and the next run writes over it.
    std::optional<std::string> temporary_name = {};
};

std::string in_folder(const WrittenFile& f, const std::string& name)
{
    return f.folder.empty() ? name : f.folder + "/" + name;
}

std::string dos_path(const WrittenFile& f)
{
    std::string path = "C:\\" + in_folder(f, f.name);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void check_outcome(TestSession& t, const FaultPoint& point, const WrittenFile& f)
{
    const std::string path = in_folder(f, f.name);
    const std::optional<std::string> now =
        t.host_exists('C', path) ? std::optional(t.read_host_file('C', path)) : std::nullopt;
    const bool changed = now == f.new_bytes;
    EXPECT_TRUE(changed || now == f.old_bytes) << "the file is neither the old one nor the new one";
    const bool told = testing::shown_on_status_line(t, f.message);
    testing::expect_told_exactly(point, changed, told);
    if (!point.crashed) {
        EXPECT_EQ(testing::events_tell_of_change(t, dos_path(f)), changed) << "the drive events tell otherwise";
        testing::expect_each_message_heard_once(t);
        EXPECT_TRUE(std::ranges::all_of(t.console.pauses_ms, [](int ms) { return ms == 2000; }));
    }
    if (!point.crashed && told) {
        // The message stays on the status line, bright; what follows is
        // written in the normal colour.
        std::string row = f.message;
        row.resize(80, ' ');
        EXPECT_EQ(t.row_text(25), row);
        if (f.message_bright) {
            EXPECT_EQ(t.row_attributes(25).substr(0, f.message.size()), std::string(f.message.size(), 'B'));
        }
        EXPECT_EQ(t.machine.screen.attribute(), 0x17);
    }

    // A fault that the disk gets over leaves nothing behind; a crash or a
    // broken disk may leave a complete temporary file, which never takes
    // the place of a start-up file.
    std::vector<std::string> entries = testing::visible_entries(t, 'C', f.folder);
    if (!point.fault_passed() && f.temporary_name) {
        const std::string temporary = in_folder(f, *f.temporary_name);
        if (t.host_exists('C', temporary)) {
            EXPECT_EQ(t.read_host_file('C', temporary), f.new_bytes) << "a temporary file that is not complete";
            std::erase(entries, *f.temporary_name);
        }
    }
    const std::vector<std::string> expected =
        now ? std::vector<std::string>{f.name} : std::vector<std::string>{};
    EXPECT_EQ(entries, expected);
}

// Long enough that reading and writing it takes more than one host call.
std::string remarks()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "REM line " + std::to_string(i) + " of the user's own\r\n";
    return text;
}

FaultScenario startup_scenario(const WrittenFile& file, void (*writer)(Session&))
{
    return {
        .prepare =
            [file](TestSession& t) {
                install_critical_error_handler(t.session);
                t.session.settings = default_settings();
                if (file.old_bytes)
                    t.write_host_file('C', file.name, *file.old_bytes);
            },
        .operation = [writer](TestSession& t) { writer(t.session); },
        .check = [file](TestSession& t, const FaultPoint& point) { check_outcome(t, point, file); },
    };
}

TEST(WriterFaults, ConfigSysIsTheOldOneOrTheNewOneWhole)
{
    const std::string kept = "FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\EMM386.EXE NOEMS\r\n" + remarks();
    const WrittenFile file{
        .name = "CONFIG.SYS",
        .old_bytes = kept + "DEVICE=C:\\OLD\\HPGLPLTR.SYS\r\nDEVICE=C:\\OLD\\ZOZUZE.SYS /T\r\nLASTDRIVE=Z\r\n",
        .new_bytes =
            kept + "DEVICE=C:\\CP10\\ZUZ\\EPSONLQC.SYS\r\nDEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS /T\r\nLASTDRIVE=Z\r\n",
        .message = "CONFIG.SYS not changed. ",
        .temporary_name = "ROREVUVA.TMP",
    };
    testing::expect_every_call_covered(startup_scenario(file, update_config_sys), "CONFIG.SYS update");
}

TEST(WriterFaults, ANewConfigSysIsWholeOrNotThere)
{
    const WrittenFile file{
        .name = "CONFIG.SYS",
        .new_bytes =
            "FILES=20\r\nBUFFERS=20\r\nDEVICE=C:\\CP10\\ZUZ\\EPSONLQC.SYS\r\nDEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS /T\r\n",
        .message = "CONFIG.SYS not changed. ",
    };
    testing::expect_every_call_covered(startup_scenario(file, update_config_sys), "new CONFIG.SYS");
}

TEST(WriterFaults, AutoexecBatIsTheOldOneOrTheNewOneWhole)
{
    const std::string kept = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;%RIZAVOD%\r\n" + remarks();
    const WrittenFile file{
        .name = "AUTOEXEC.BAT",
        .old_bytes = kept + "SET RIZAVOD=C:\\OLD\r\n",
        .new_bytes = "SET RIZAVOD=C:\\CP10\\ZUZ\r\n" + kept,
        .message = "AUTOEXEC.BAT not changed. ",
        .temporary_name = "ROREVUVA.TMP",
    };
    testing::expect_every_call_covered(startup_scenario(file, update_autoexec), "AUTOEXEC.BAT update");
}

TEST(WriterFaults, ANewAutoexecBatIsWholeOrNotThere)
{
    const WrittenFile file{
        .name = "AUTOEXEC.BAT",
        .new_bytes = "SET RIZAVOD=C:\\CP10\\ZUZ",
        .message = "AUTOEXEC.BAT not changed. ",
    };
    testing::expect_every_call_covered(startup_scenario(file, update_autoexec), "new AUTOEXEC.BAT");
}

TEST(WriterFaults, CgiCfgIsTheOldOneOrTheNewOneWhole)
{
    const WrittenFile file{
        .folder = "CP10/ZUZ",
        .name = "CGI.CFG",
        .old_bytes = "PRINTER=HPGLPLTR\r\nHPGLPLTR=COM1\r\n" + remarks(),
        .new_bytes = "PRINTER=EPSONLQC\r\nEPSONLQC=LPT1\r\nORIENTATION=LANDSCAPE\r\nFF=ON\r\nPAPER=NARROW\r\n"
                     "RESOLUTION=180\r\n",
        .message = "CGI.CFG file not saved. ",
        .message_bright = false,
    };
    const FaultScenario scenario{
        .prepare =
            [file](TestSession& t) {
                install_critical_error_handler(t.session);
                t.session.settings = default_settings();
                t.make_host_directory('C', file.folder);
                t.write_host_file('C', in_folder(file, file.name), *file.old_bytes);
                // A fault can make the directory check ask whether to make
                // the directory (No) or tell that the drive cannot be read
                // (any key).
                t.console.type("NNNN");
            },
        .operation = [](TestSession& t) { write_cgi_cfg(t.session); },
        .check =
            [file](TestSession& t, const FaultPoint& point) {
                check_outcome(t, point, file);
                EXPECT_EQ(testing::visible_entries(t, 'C'), std::vector<std::string>{"CP10"});
                EXPECT_EQ(testing::visible_entries(t, 'C', "CP10"), std::vector<std::string>{"ZUZ"});
            },
    };
    testing::expect_every_call_covered(scenario, "CGI.CFG writer");
}

}  // namespace
}  // namespace zuz
