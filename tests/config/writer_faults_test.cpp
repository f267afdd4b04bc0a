// Every writer of Complete Installation on a start-up drive that is a
// folder or a FAT image, swept over every host call it makes with every
// fault the host can meet (on an image, every read, write, seek and sync of
// it): whatever happens, the file, read back by the host or by mtools, is
// the complete old one or the complete new one, nothing else is left
// beside it, and the user is told whenever it was not changed: with one
// beep, on the status line (in the bright colour for a start-up file), for
// the usual two seconds. fsck.fat -n finds at most lost clusters on the
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/writers.h"
#include "files/drive_check.h"
#include "state/install_settings.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::FaultScenario;
using testing::SweptDrive;
using testing::TestSession;

// The file a writer changes, before and after.
struct WrittenFile {
    std::string folder = {};  // folder on the drive, "" for the root
    std::string name = {};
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

// The directories on the drive, as SweptDrive::entries lists them, that
// hold the file.
std::vector<std::string> folders(const WrittenFile& f)
{
    std::vector<std::string> found;
    for (std::size_t end = f.folder.find('/'); !f.folder.empty(); end = f.folder.find('/', end + 1)) {
        found.push_back(f.folder.substr(0, end) + "/");
        if (end == std::string::npos)
            break;
    }
    return found;
}

void check_outcome(TestSession& t, const FaultPoint& point, const SweptDrive& drive, const WrittenFile& f)
{
    const std::string path = in_folder(f, f.name);
    const std::optional<std::string> now = drive.read(t, path);
    if (point.nth == 0) {
        EXPECT_EQ(now, f.new_bytes) << "a run without faults writes the new file";
    }
    const bool changed = now == f.new_bytes;
    EXPECT_TRUE(changed || now == f.old_bytes) << "the file is neither the old one nor the new one";
    const bool told = testing::shown_on_status_line(t, f.message);
    testing::expect_told_exactly(point, changed, told);
    if (!point.crashed) {
        EXPECT_EQ(testing::events_tell_of_change(t, drive.dos_path(path)), changed)
            << "the drive events tell otherwise";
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
    std::vector<std::string> entries = drive.entries(t);
    if (!point.fault_passed() && f.temporary_name) {
        const std::string temporary = in_folder(f, *f.temporary_name);
        if (const std::optional<std::string> left = drive.read(t, temporary)) {
            EXPECT_EQ(left, f.new_bytes) << "a temporary file that is not complete";
            std::erase(entries, temporary);
        }
    }
    std::vector<std::string> expected = folders(f);
    if (now)
        expected.push_back(path);
    EXPECT_EQ(entries, expected);
    drive.expect_volume_sound(t, point);
}

// Long enough that reading and writing it takes more than one host call.
std::string remarks()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "REM line " + std::to_string(i) + " of the user's own\r\n";
    return text;
}

// The settings of a run that installs into CP10\ZUZ on the drive, which is
// its start-up drive.
void set_up(TestSession& t, const SweptDrive& drive)
{
    install_critical_error_handler(t.session);
    t.session.settings = default_settings();
    t.session.settings.config_drive = drive.letter();
    t.session.settings.zuz_path = drive.dos_path("CP10/ZUZ");
    drive.prepare(t);
}

void sweep_startup_file(const SweptDrive& drive, const WrittenFile& file, void (*writer)(Session&),
                        std::string_view operation)
{
    const FaultScenario scenario{
        .prepare =
            [drive, file](TestSession& t) {
                set_up(t, drive);
                if (file.old_bytes)
                    drive.put_file(t, file.name, *file.old_bytes);
            },
        .operation = [writer](TestSession& t) { writer(t.session); },
        .check = [drive, file](TestSession& t, const FaultPoint& point) { check_outcome(t, point, drive, file); },
    };
    drive.sweep(scenario, operation);
}

// A file of the installed drivers, as a start-up file names it: "C:\CP10\ZUZ\ZOZUZE.SYS".
std::string installed(const SweptDrive& drive, std::string_view name)
{
    return drive.dos_path("CP10/ZUZ/" + std::string(name));
}

class WriterFaults : public testing::SweptDriveTest {};
INSTANTIATE_TEST_SUITE_P(Drives, WriterFaults, testing::every_swept_drive(), testing::swept_drive_name);

TEST_P(WriterFaults, ConfigSysIsTheOldOneOrTheNewOneWhole)
{
    const std::string kept = "FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\EMM386.EXE NOEMS\r\n" + remarks();
    const WrittenFile file{
        .name = "CONFIG.SYS",
        .old_bytes = kept + "DEVICE=C:\\OLD\\HPGLPLTR.SYS\r\nDEVICE=C:\\OLD\\ZOZUZE.SYS /T\r\nLASTDRIVE=Z\r\n",
        .new_bytes = kept + "DEVICE=" + installed(drive(), "EPSONLQC.SYS") + "\r\nDEVICE=" +
                     installed(drive(), "ZOZUZE.SYS") + " /T\r\nLASTDRIVE=Z\r\n",
        .message = "CONFIG.SYS not changed. ",
        .temporary_name = "ROREVUVA.TMP",
    };
    sweep_startup_file(drive(), file, update_config_sys, "CONFIG.SYS update");
}

TEST_P(WriterFaults, ANewConfigSysIsWholeOrNotThere)
{
    const WrittenFile file{
        .name = "CONFIG.SYS",
        .new_bytes = "FILES=20\r\nBUFFERS=20\r\nDEVICE=" + installed(drive(), "EPSONLQC.SYS") + "\r\nDEVICE=" +
                     installed(drive(), "ZOZUZE.SYS") + " /T\r\n",
        .message = "CONFIG.SYS not changed. ",
    };
    sweep_startup_file(drive(), file, update_config_sys, "new CONFIG.SYS");
}

TEST_P(WriterFaults, AutoexecBatIsTheOldOneOrTheNewOneWhole)
{
    const std::string kept = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;%RIZAVOD%\r\n" + remarks();
    const WrittenFile file{
        .name = "AUTOEXEC.BAT",
        .old_bytes = kept + "SET RIZAVOD=C:\\OLD\r\n",
        .new_bytes = "SET RIZAVOD=" + drive().dos_path("CP10/ZUZ") + "\r\n" + kept,
        .message = "AUTOEXEC.BAT not changed. ",
        .temporary_name = "ROREVUVA.TMP",
    };
    sweep_startup_file(drive(), file, update_autoexec, "AUTOEXEC.BAT update");
}

TEST_P(WriterFaults, ANewAutoexecBatIsWholeOrNotThere)
{
    const WrittenFile file{
        .name = "AUTOEXEC.BAT",
        .new_bytes = "SET RIZAVOD=" + drive().dos_path("CP10/ZUZ"),
        .message = "AUTOEXEC.BAT not changed. ",
    };
    sweep_startup_file(drive(), file, update_autoexec, "new AUTOEXEC.BAT");
}

TEST_P(WriterFaults, CgiCfgIsTheOldOneOrTheNewOneWhole)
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
    const SweptDrive drive = this->drive();
    const FaultScenario scenario{
        .prepare =
            [drive, file](TestSession& t) {
                set_up(t, drive);
                drive.make_directory(t, "CP10");
                drive.make_directory(t, file.folder);
                drive.put_file(t, in_folder(file, file.name), *file.old_bytes);
                // A fault can make the directory check ask whether to make
                // the directory (No) or tell that the drive cannot be read
                // (any key).
                t.console.type("NNNN");
            },
        .operation = [](TestSession& t) { write_cgi_cfg(t.session); },
        .check = [drive, file](TestSession& t, const FaultPoint& point) { check_outcome(t, point, drive, file); },
    };
    drive.sweep(scenario, "CGI.CFG writer");
}

}  // namespace
}  // namespace zuz
