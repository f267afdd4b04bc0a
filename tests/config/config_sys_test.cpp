/*
 * Checks how the pair of ZUZ driver lines gets into CONFIG.SYS, first as plain text and then as a
 * file on a start-up drive. The text cases pass through split_lines, config_sys_with_drivers and
 * join_lines without a session. The drive cases set up a fresh TestSession, call update_config_sys
 * and read the stored bytes back. Both halves expect the texts in `device` and `base`, so the
 * settings a drive case uses must lead to the driver and directory that `drivers` was built from,
 * unless it spells out its own.
 */
#include "config/config_sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "config/writers.h"
#include "state/install_settings.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::with_crlf;

using testing::TestSession;

const ZuzDriverLines drivers = zuz_driver_lines("C:\\CP10\\ZUZ", "HPGLPLTR");
// Spelled out by hand and not taken from `drivers`, so an expectation does not repeat the result
// under test. The line feed becomes CR LF when with_crlf is applied to the whole expected text.
const std::string device = "DEVICE=C:\\CP10\\ZUZ\\HPGLPLTR.SYS\n";
const std::string base = "DEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS /T\n";

// The update of a file whose lines end in CR LF; the cases are written with
// line feeds alone.
std::string updated(std::string_view old_text)
{
    const std::string stored = with_crlf(old_text);
    return join_lines(config_sys_with_drivers(split_lines(stored), drivers));
}

// The other cases build their expectations from `device` and `base`; this one ties those two texts
// to what zuz_driver_lines returns. The switch /T belongs to the base line alone.
TEST(ConfigSysLines, TheTwoLinesNameTheDriversInTheZuzDirectory)
{
    EXPECT_EQ(drivers.device, with_crlf(device));
    EXPECT_EQ(drivers.base, with_crlf(base));
}

struct UpdateCase {
    std::string_view name;
    std::string old_text;
    std::string new_text;
};

// The last base line decides the place. The line just above it goes too if it is a ZUZ device
// line, otherwise the base line alone is replaced: BUFFERS=20, base line, FILES=20 becomes
// BUFFERS=20, new pair, FILES=20. Without a base line the pair goes to the end.
TEST(ConfigSysLines, ThePairGoesWhereTheOldOneStoodOrAtTheEnd)
{
    // 304 characters before the line feed, and 264 in the base line below: both are past 255, so a
    // reader with a 256-byte line buffer would cut them into pieces.
    const std::string long_remark = "REM " + std::string(300, 'r') + "\n";
    const std::string long_base = "DEVICE=C:\\" + std::string(240, 'X') + "\\ZOZUZE.SYS /T\n";
    const UpdateCase cases[] = {
        {"an old pair is replaced where it stands; the other lines keep their place and case",
         "files=30\nDEVICE=C:\\DOS\\EMM386.EXE NOEMS\ndevice=d:\\old\\epsonlqc.sys\n"
         "Device=D:\\OLD\\zozuze.sys /t\nbuffers=15\n",
         "files=30\nDEVICE=C:\\DOS\\EMM386.EXE NOEMS\n" + device + base + "buffers=15\n"},
        {"without a pair the two lines are appended",
         "FILES=20\nBUFFERS=20\n", "FILES=20\nBUFFERS=20\n" + device + base},
        {"an empty file gets the pair alone", "", device + base},
        {"with several mentions only the last pair is replaced",
         "DEVICE=A:\\EPSONLQC.SYS\nDEVICE=A:\\ZOZUZE.SYS\nREM two\nDEVICE=B:\\CALPLOT.SYS\n"
         "DEVICE=B:\\ZOZUZE.SYS /T\nLASTDRIVE=Z\n",
         "DEVICE=A:\\EPSONLQC.SYS\nDEVICE=A:\\ZOZUZE.SYS\nREM two\n" + device + base + "LASTDRIVE=Z\n"},
        {"a remark that mentions the base driver is the user's",
         "FILES=20\nREM ZOZUZE.SYS was here\n", "FILES=20\nREM ZOZUZE.SYS was here\n" + device + base},
        {"a remark after an old pair stays, and the pair is replaced",
         "DEVICE=C:\\OLD\\EPSONLQC.SYS\nDEVICE=C:\\OLD\\ZOZUZE.SYS /T\nREM ZOZUZE.SYS /T loads the base\n",
         device + base + "REM ZOZUZE.SYS /T loads the base\n"},
        {"a line before the base line that is no ZUZ device line is kept",
         "BUFFERS=20\nDEVICE=C:\\ZUZ\\ZOZUZE.SYS /T\nFILES=20\n", "BUFFERS=20\n" + device + base + "FILES=20\n"},
        {"another driver before the base line is kept",
         "DEVICE=C:\\DOS\\ANSI.SYS\nDEVICE=C:\\ZUZ\\ZOZUZE.SYS /T\n", "DEVICE=C:\\DOS\\ANSI.SYS\n" + device + base},
        {"a base line on the first line gets the device line before it",
         "DEVICE=C:\\ZUZ\\ZOZUZE.SYS /T\nFILES=20\n", device + base + "FILES=20\n"},
        {"a last line without a line end is ended before the pair", "FILES=20\nBUFFERS=20",
         "FILES=20\nBUFFERS=20\n" + device + base},
        {"an old base line without a line end is replaced by a whole line",
         "DEVICE=C:\\OLD\\HPGLPLTR.SYS\nDEVICE=C:\\OLD\\ZOZUZE.SYS /T", device + base},
        {"a long line is one line: a remark is kept whole", long_remark + "DEVICE=C:\\ZUZ\\ZOZUZE.SYS\n",
         long_remark + device + base},
        {"a long line is one line: a long base line is replaced whole",
         "FILES=20\nDEVICE=C:\\OLD\\VERSATEC.SYS\n" + long_base, "FILES=20\n" + device + base},
        {"a long line without a mention is kept whole", long_remark, long_remark + device + base},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second check below holds because the new pair is itself recognised as an old one and
        // replaced by the same two lines.
        EXPECT_EQ(updated(c.old_text), with_crlf(c.new_text));
        // Twice gives what once gives.
        EXPECT_EQ(updated(c.new_text), with_crlf(c.new_text));
    }
}

TEST(ConfigSysLines, AZuzDeviceLineNamesADriverFileOfTheCatalogue)
{
    struct Case {
        std::string_view line;
        bool zuz;
    };
    // The file name starts after the last backslash, slash or colon, so C:CLRMSTR.SYS counts, and
    // it ends at .SYS, so HPGLPLTR.SYS.OLD does not. Case and blanks around DEVICE and the equals
    // sign do not matter. The base driver gives false: a line cannot be both halves of a pair.
    constexpr Case cases[] = {
        {"DEVICE=C:\\CP10\\ZUZ\\HPGLPLTR.SYS\n", true},
        {"  device = c:\\old\\epsonlqc.sys /p\n", true},
        {"\tDEVICE=\tD:\\X\\Y\\Calplot.Sys", true},
        {"DEVICE=BELLHOWL.SYS\n", true},
        {"DEVICE=C:CLRMSTR.SYS\n", true},
        {"DEVICE=C:/ZUZ/OKID92.SYS\n", true},
        {"DEVICE=C:\\ZUZ\\ZOZUZE.SYS /T\n", false},
        {"DEVICE=C:\\DOS\\ANSI.SYS\n", false},
        {"DEVICE=C:\\ZUZ\\HPGLPLTR.SYS.OLD\n", false},
        {"DEVICE=C:\\ZUZ\\.SYS\n", false},
        {"DEVICEHIGH=C:\\ZUZ\\HPGLPLTR.SYS\n", false},
        {"REM DEVICE=C:\\ZUZ\\HPGLPLTR.SYS\n", false},
        {"DEVICE C:\\ZUZ\\HPGLPLTR.SYS\n", false},
        {"BUFFERS=20\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_zuz_device_line(c.line), c.zuz) << c.line;
}

TEST(ConfigSysLines, ANewFileHoldsFilesBuffersAndThePair)
{
    EXPECT_EQ(join_lines(new_config_sys(drivers)), with_crlf("FILES=20\nBUFFERS=20\n" + device + base));
}

// ---- On the start-up drive -------------------------------------------------

void use_plotter(TestSession& t)
{
    // The defaults replace the whole settings object, so they come first; the other way round they
    // would undo the choice of device.
    t.session.settings = default_settings();
    // The entry has to be one whose driver is HPGLPLTR, since the expected texts name that file.
    set_device_from_catalogue(t.session.settings, 219);
}

TEST(ConfigSysUpdate, WithoutAFileTheNewOneIsWrittenStraightToItsName)
{
    TestSession t;
    use_plotter(t);
    update_config_sys(t.session);
    EXPECT_EQ(t.read_host_file('C', "CONFIG.SYS"), with_crlf("FILES=20\nBUFFERS=20\n" + device + base));
    // The whole list of events is compared, so a temporary file or a rename would fail here. With
    // no old file there is nothing to keep intact while writing.
    EXPECT_EQ(t.drive_events.lines, (std::vector<std::string>{"wrote C:\\CONFIG.SYS"}));
    EXPECT_EQ(t.console.beeps, 0);
}

TEST(ConfigSysUpdate, AnOldFileIsReplacedThroughTheTemporaryFileInOneRename)
{
    struct Case {
        std::string_view name;
        std::string stored;
        std::string expected;
    };
    // Kept lines hold on to their own line ends while the new pair gets CR LF, so the second case
    // ends up mixed. In the third, the base line after the mark is not taken for an old pair. The
    // literal is split after \x1a because the D and E of DEVICE are hexadecimal digits and would
    // be read into the escape.
    const Case cases[] = {
        {"carriage returns and line feeds", "FILES=30\r\nBUFFERS=15\r\n",
         with_crlf("FILES=30\nBUFFERS=15\n" + device + base)},
        {"line feeds alone, which stay so", "FILES=30\nBUFFERS=15\n",
         "FILES=30\nBUFFERS=15\n" + with_crlf(device + base)},
        {"the text up to Ctrl+Z, then the rest as it was", "FILES=30\r\n\x1a" "DEVICE=X\\ZOZUZE.SYS\r\n",
         with_crlf("FILES=30\n" + device + base) + "\x1a" "DEVICE=X\\ZOZUZE.SYS\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        use_plotter(t);
        t.write_host_file('C', "config.sys", c.stored);
        update_config_sys(t.session);
        // The host file keeps its own name.
        EXPECT_EQ(t.host_entries('C'), std::vector<std::string>{"config.sys"});
        EXPECT_EQ(t.read_host_file('C', "config.sys"), c.expected);
        // The order matters: until the rename, the old text still stands under its own name.
        EXPECT_EQ(t.drive_events.lines, (std::vector<std::string>{"wrote C:\\ROREVUVA.TMP",
                                                                   "renamed C:\\ROREVUVA.TMP C:\\CONFIG.SYS"}));
    }
}

// Lines of 'r's (no mention of anything), ended by line feeds alone, that
// fill exactly `bytes`.
std::string filler(std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes) {
        // The line feed counts towards the length: 250 bytes give lines of 100, 100 and 50. The
        // loop runs while at least one byte is wanting, so `line` is 1 or more and `line - 1`
        // cannot wrap; a last single byte becomes an empty line.
        const std::size_t line = std::min<std::size_t>(100, bytes - text.size());
        text += std::string(line - 1, 'r') + "\n";
    }
    return text;
}

// A long file is read in blocks that end at line ends, by reads that end
// at the first megabyte (and at every power of two below it). A line cut by
// the edge of a read, or longer than a read, is still one line, and the
// line before the base line may lie in the block before. A read that ends
// between a carriage return and its line feed leaves them one line end.
TEST(ConfigSysUpdate, ALongFileIsChangedWhereverItsBlocksEnd)
{
    constexpr std::size_t mib = 1024 * 1024;
    const std::string old_device = "DEVICE=C:\\OLD\\EPSONLQC.SYS\r\n";
    const std::string old_base = "DEVICE=C:\\OLD\\ZOZUZE.SYS /T\r\n";
    const std::string after = filler(mib + 12345);
    struct Case {
        std::string_view name;
        std::string before;  // the lines before the old pair
    };
    // The old device line is 28 bytes with its CR LF. After mib - 28 bytes it ends exactly at the
    // megabyte; after mib - 5 the edge falls behind "DEVIC"; after mib - 33 it falls five bytes
    // into the base line; after mib - 27 the carriage return is the last byte before the edge and
    // the line feed the first one after it.
    const Case cases[] = {
        {"the device line ends the first read", filler(mib - old_device.size())},
        {"the first read ends inside the device line", filler(mib - 5)},
        {"the first read ends inside the base line", filler(mib - old_device.size() - 5)},
        {"the first read ends between the device line's carriage return and line feed",
         filler(mib - old_device.size() + 1)},
        {"a line longer than a read before the pair", "REM " + std::string(mib + mib / 2, 'r') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        use_plotter(t);
        t.write_host_file('C', "CONFIG.SYS", c.before + old_device + old_base + after);
        update_config_sys(t.session);
        // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text. The filler
        // around the pair must come back with its bare line feeds.
        EXPECT_TRUE(t.read_host_file('C', "CONFIG.SYS") == c.before + with_crlf(device + base) + after);
    }

    // Without a pair: it goes after the last line, ended first.
    TestSession t;
    use_plotter(t);
    // With no base line anywhere, the pair's place is known only once the text has been read to
    // its end, here past two megabytes.
    const std::string lines = filler(2 * mib + mib / 2);
    t.write_host_file('C', "CONFIG.SYS", with_crlf(lines) + "LASTDRIVE=Z");
    update_config_sys(t.session);
    EXPECT_TRUE(t.read_host_file('C', "CONFIG.SYS") == with_crlf(lines + "LASTDRIVE=Z\n" + device + base));
}

TEST(ConfigSysUpdate, TheStartUpDriveIsTheConfigDrive)
{
    TestSession t;
    t.mount_fixed('D');
    use_plotter(t);
    // Set after use_plotter, which would put the defaults back. The two settings act apart: the
    // drive letter chooses where CONFIG.SYS is written, the path what its lines say.
    t.session.settings.config_drive = 'D';
    t.session.settings.zuz_path = "D:\\ZUZ";
    update_config_sys(t.session);
    EXPECT_EQ(t.read_host_file('D', "CONFIG.SYS"),
              "FILES=20\r\nBUFFERS=20\r\nDEVICE=D:\\ZUZ\\HPGLPLTR.SYS\r\nDEVICE=D:\\ZUZ\\ZOZUZE.SYS /T\r\n");
    EXPECT_FALSE(t.host_exists('C', "CONFIG.SYS"));
}

TEST(StartupFileUpdate, ADriveThatIsNotThereIsToldAndGetsNoFile)
{
    TestSession t;
    t.session.settings = default_settings();
    t.session.settings.config_drive = 'Q';
    update_config_sys(t.session);
    // The message is 24 characters with its closing blank; the rest of the row is left out of the
    // comparison.
    EXPECT_EQ(t.row_text(25).substr(0, 24), "CONFIG.SYS not changed. ");
    EXPECT_TRUE(t.drive_events.lines.empty());
}

}  // namespace
}  // namespace zuz
