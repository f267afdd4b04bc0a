// The writers of Complete Installation on a start-up drive that is a FAT
// image, swept over every read, write, seek and sync of the image: each
// file, read back by mtools, is the old one or the new one whole (new only
// when the user was not told otherwise), and fsck.fat -n finds at most
// lost clusters.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "config/writers.h"
#include "files/drive_check.h"
#include "state/install_settings.h"
#include "support/fat_tools.h"
#include "support/fault_sweep.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::FaultPoint;
using testing::FaultScenario;
using testing::TestSession;

struct ImageFile {
    std::string dos_path;  // for mtools, "::CONFIG.SYS"
    std::optional<std::string> old_bytes;
    std::string message;   // on the status line when the file was not changed
    // What the writer writes first and then puts in the file's place: after
    // a crash or on a disk that stays broken it may be left, complete.
    std::optional<std::string> temporary_path = {};
};

std::string image_of(const TestSession& t) { return t.temp_root + "/startup.img"; }

std::optional<std::string> read_back(const TestSession& t, const std::string& dos_path)
{
    return testing::image_file(image_of(t), dos_path);
}

FaultScenario image_scenario(const ImageFile& file, void (*writer)(Session&))
{
    // The clean run, the sweep's first, tells what the new file holds.
    auto new_bytes = std::make_shared<std::optional<std::string>>();
    return {
        .prepare =
            [file](TestSession& t) {
                testing::make_image(image_of(t), testing::FatSize::fat12);
                testing::run_tool({"mmd", "-i", image_of(t), "::CP10", "::CP10/ZUZ"});
                if (file.old_bytes)
                    testing::put_file(image_of(t), file.dos_path, *file.old_bytes);
                ASSERT_EQ(t.machine.dos.mount_image('D', image_of(t), 0, platform::DriveKind::fixed), "");
                install_critical_error_handler(t.session);
                t.session.settings = default_settings();
                t.session.settings.config_drive = 'D';
                t.session.settings.zuz_path = "D:\\CP10\\ZUZ";
                t.console.type("NNNN");
            },
        .operation = [writer](TestSession& t) { writer(t.session); },
        .check =
            [file, new_bytes](TestSession& t, const FaultPoint& point) {
                const std::optional<std::string> now = read_back(t, file.dos_path);
                if (point.nth == 0) {
                    ASSERT_TRUE(now.has_value());
                    ASSERT_NE(now, file.old_bytes) << "the writer changes the file";
                    *new_bytes = now;
                }
                const bool changed = now == *new_bytes;
                EXPECT_TRUE(changed || now == file.old_bytes) << "the file is neither the old one nor the new one";
                testing::expect_told_exactly(point, changed, testing::shown_on_status_line(t, file.message));
                if (file.temporary_path) {
                    const std::optional<std::string> left = read_back(t, *file.temporary_path);
                    if (point.fault_passed()) {
                        EXPECT_FALSE(left.has_value()) << "a fault the disk got over left the temporary file";
                    } else if (left) {
                        EXPECT_EQ(left, *new_bytes) << "a temporary file that is not complete";
                    }
                }
                EXPECT_EQ(testing::check_volume(image_of(t),
                                                point.nth == 0 ? testing::Lost::refused : testing::Lost::allowed),
                          "");
            },
    };
}

std::string remarks()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "REM line " + std::to_string(i) + " of the user's own\r\n";
    return text;
}

TEST(ImageWriterFaults, ConfigSysIsTheOldOneOrTheNewOneWhole)
{
    const ImageFile file{"::CONFIG.SYS", "FILES=30\r\nDEVICE=C:\\OLD\\ZOZUZE.SYS /T\r\n" + remarks(),
                         "CONFIG.SYS not changed. ", "::ROREVUVA.TMP"};
    testing::sweep_image_faults(image_scenario(file, update_config_sys), "CONFIG.SYS update");
}

TEST(ImageWriterFaults, AutoexecBatIsTheOldOneOrTheNewOneWhole)
{
    const ImageFile file{"::AUTOEXEC.BAT", "@ECHO OFF\r\nSET RIZAVOD=C:\\OLD\r\n" + remarks(),
                         "AUTOEXEC.BAT not changed. ", "::ROREVUVA.TMP"};
    testing::sweep_image_faults(image_scenario(file, update_autoexec), "AUTOEXEC.BAT update");
}

TEST(ImageWriterFaults, CgiCfgIsTheOldOneOrTheNewOneWhole)
{
    const ImageFile file{"::CP10/ZUZ/CGI.CFG", "PRINTER=HPGLPLTR\r\nHPGLPLTR=COM1\r\n" + remarks(),
                         "CGI.CFG file not saved. "};
    testing::sweep_image_faults(image_scenario(file, write_cgi_cfg), "CGI.CFG writer");
}

}  // namespace
}  // namespace zuz
