// Start-up files whose lines end in a carriage return and a line feed, in
// either alone, or in any mix: every rule that looks at lines sees each
// line, and every line the writers keep is stored again byte for byte, with
// its own line end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config_sys.h"
#include "config/text_lines.h"
#include "config/writers.h"
#include "state/install_settings.h"
#include "support/fat_tools.h"
#include "support/image_sweep.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::TestSession;

std::vector<std::string> forward(const Lines& lines)
{
    std::vector<std::string> seen;
    for (const std::string_view line : lines)
        seen.emplace_back(line);
    return seen;
}

std::vector<std::string> backward(const Lines& lines)
{
    std::vector<std::string> seen;
    // end() is no line, so the step back comes before the read. Each line is put in front of those
    // already seen, which restores reading order and lets the result be compared with that of
    // forward(). An empty list has end() equal to begin() and gives nothing.
    for (Lines::Iterator line = lines.end(); line != lines.begin();)
        seen.insert(seen.begin(), std::string(*--line));
    return seen;
}

TEST(TextLines, EachLineEndEndsALineReadEitherWay)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
    // A carriage return joins a line feed that follows it directly; any other of the two ends a
    // line by itself. So "\r\r\n\n\r" is read as CR, CR LF, LF, CR: four lines. In "A\n\rB" the
    // order is reversed and nothing joins, which leaves a line of one carriage return. Empty text
    // has no lines, not one empty line.
    const Case cases[] = {
        {"A\r\nB\r\n", {"A\r\n", "B\r\n"}},
        {"A\nB\n", {"A\n", "B\n"}},
        {"A\rB\r", {"A\r", "B\r"}},
        {"A\rB\nC\r\nD", {"A\r", "B\n", "C\r\n", "D"}},
        {"A\n\rB", {"A\n", "\r", "B"}},
        {"\r\r\n\n\r", {"\r", "\r\n", "\n", "\r"}},
        {"A\r\r\nB", {"A\r", "\r\n", "B"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Printed with escapes, so the line ends that tell the cases apart can be read in a
        // failure message.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        const Lines lines = split_lines(c.text);
        // Both directions must cut alike. Going back from a line feed, the iterator has to look
        // one byte further for a carriage return that belongs to it.
        EXPECT_EQ(forward(lines), c.lines);
        EXPECT_EQ(backward(lines), c.lines);
    }
}

// The predicate for filtered() names the lines that stay, the reverse of the one given to
// find_last().
bool is_kept(std::string_view line) { return !line.starts_with("X"); }

// The last line that matches is found across the pieces a list is made of,
// and reads on from there like any other line.
TEST(TextLines, TheLastMatchingLineIsFoundInAnyPiece)
{
    const auto is_x = [](std::string_view line) { return line.starts_with("X"); };
    struct Case {
        std::vector<std::string_view> pieces;
        std::vector<std::string> from_last_x;  // the lines from the last X line on
    };
    // In the third case the last match is in the first piece, so the walk must finish that piece
    // and go on into the next. In the first, the X1 line of the earlier piece must not win over
    // X2. Without a match find_last gives end(), the loop does not run and nothing is seen; an
    // empty list behaves the same.
    const Case cases[] = {
        {{"A\r\nX1\nB\r", "X2\r\nC"}, {"X2\r\n", "C"}},
        {{"X1\r", "A\n", "X2"}, {"X2"}},
        {{"X1\rA\n", "B\r\nC"}, {"X1\r", "A\n", "B\r\n", "C"}},
        {{"A\rB\n", "C"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.from_last_x));
        Lines lines;
        for (const std::string_view piece : c.pieces)
            lines.push_back(piece);
        std::vector<std::string> seen;
        for (Lines::Iterator line = lines.find_last(is_x); line != lines.end(); ++line)
            seen.emplace_back(*line);
        EXPECT_EQ(seen, c.from_last_x);
    }
}

// A line that ends in a carriage return alone, put just before an empty line
// that ends in a line feed, would make one CR LF of the two line ends and
// lose the empty line: it gets the line feed too.
TEST(TextLines, TakingLinesOutNeverMakesTwoLineEndsOne)
{
    // Seven lines, two of them taken out. "A\r" would then stand before "\n" and becomes "A\r\n";
    // the same happens to "B\r". "C\r" has no line feed after it and keeps its bare carriage
    // return.
    const Lines lines = split_lines("A\rX\n\nB\rX\r\n\nC\r");
    const Lines kept = lines.filtered(is_kept);
    EXPECT_EQ(join_lines(kept), "A\r\n\nB\r\n\nC\r");
    // The lines are counted as well as the bytes: five must remain, with both empty ones still
    // apart.
    EXPECT_EQ(forward(kept), (std::vector<std::string>{"A\r\n", "\n", "B\r\n", "\n", "C\r"}));

    Lines replaced = split_lines("A\rX\r\n\nB\r");
    const Lines::Iterator x = std::next(replaced.begin());
    // Replacing with an empty text is a removal, so the same rule applies here. The range is half
    // open and covers just the X line; the iterator returned stands on the line that followed it,
    // the empty one.
    const Lines::Iterator after = replaced.replace(x, std::next(x), "");
    EXPECT_EQ(join_lines(replaced), "A\r\n\nB\r");
    EXPECT_EQ(*after, "\n");
    // Read backward to show that the added line feed belongs to A's line from this side too.
    EXPECT_EQ(backward(replaced), (std::vector<std::string>{"A\r\n", "\n", "B\r"}));
}

// The driver is the one the default settings lead to, as these cases choose no device. The lines
// carry CR LF already, whatever ends the lines around them.
const std::string device = "DEVICE=C:\\CP10\\ZUZ\\EPSONLQC.SYS\r\n";
const std::string base = "DEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS /T\r\n";
const std::string set_line = "SET RIZAVOD=C:\\CP10\\ZUZ\r\n";

// Both texts are exact bytes; nothing converts their line ends on the way in or out.
struct StartupCase {
    std::string_view name;
    std::string stored;
    std::string expected;
};

// One routine serves both writers, which differ in `update` and `file`. Each case has a session of
// its own, so no settings or files pass from one to the next.
void expect_updates(void (*update)(Session&), std::string_view file, const std::vector<StartupCase>& cases)
{
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        t.session.settings = default_settings();
        t.write_host_file('C', file, c.stored);
        update(t.session);
        EXPECT_EQ(t.read_host_file('C', file), c.expected);
        // Twice gives what once gives.
        update(t.session);
        EXPECT_EQ(t.read_host_file('C', file), c.expected);
        // Checked after the second run, so a beep in either one counts.
        EXPECT_EQ(t.console.beeps, 0);
    }
}

// A base line is a DEVICE line whose file name is ZOZUZE.SYS. The name in a remark, in a directory
// or after INSTALL= does not count, and the pair is then appended.
TEST(StartupFileLines, ConfigSysKeepsEveryUserLineWhateverItsLineEnd)
{
    // In the mixed case the base line ends in a line feed and the device line above it in a
    // carriage return alone. Both must be seen as lines of their own for the pair to be replaced
    // together, and SHELL keeps its carriage return.
    expect_updates(
        update_config_sys, "CONFIG.SYS",
        {
            {"lines ended by carriage returns alone",
             "FILES=30\rDEVICE=C:\\CP10\\ZUZ\\EPSONLQC.SYS\rDEVICE=C:\\CP10\\ZUZ\\ZOZUZE.SYS /T\r"
             "DEVICE=C:\\DOS\\ANSI.SYS\r",
             "FILES=30\r" + device + base + "DEVICE=C:\\DOS\\ANSI.SYS\r"},
            {"a mix of all three", "FILES=30\nBUFFERS=20\r\nDEVICE=C:\\OLD\\HPGLPLTR.SYS\r"
                                   "DEVICE=C:\\OLD\\ZOZUZE.SYS /T\nSHELL=C:\\COMMAND.COM /P\r",
             "FILES=30\nBUFFERS=20\r\n" + device + base + "SHELL=C:\\COMMAND.COM /P\r"},
            {"a carriage return alone last, with no pair", "FILES=30\nBUFFERS=20\r",
             "FILES=30\nBUFFERS=20\r" + device + base},
            {"empty lines of each kind", "FILES=30\r\rBUFFERS=20\n\n\r\n",
             "FILES=30\r\rBUFFERS=20\n\n\r\n" + device + base},
            {"a remark after the old pair is the user's",
             "DEVICE=C:\\OLD\\EPSONLQC.SYS\rDEVICE=C:\\OLD\\ZOZUZE.SYS /T\rREM ZOZUZE.SYS loads after it\r",
             device + base + "REM ZOZUZE.SYS loads after it\r"},
            {"a remark that names the whole base line is the user's",
             "REM DEVICE=C:\\ZUZ\\ZOZUZE.SYS /T\nFILES=30\n",
             "REM DEVICE=C:\\ZUZ\\ZOZUZE.SYS /T\nFILES=30\n" + device + base},
            {"a directory of the base driver's name is no base line",
             "DEVICE=C:\\ZOZUZE.SYS\\ANSI.SYS\r\nINSTALL=C:\\ZUZ\\ZOZUZE.SYS\r\n",
             "DEVICE=C:\\ZOZUZE.SYS\\ANSI.SYS\r\nINSTALL=C:\\ZUZ\\ZOZUZE.SYS\r\n" + device + base},
            {"a base line in any spelling of DEVICE",
             "  device = c:\\old\\zozuze.sys\rFILES=30\r", device + base + "FILES=30\r"},
            {"a base line without a path", "DEVICE=ZOZUZE.SYS /T\n", device + base},
        });
}

// Unlike the CONFIG.SYS pair, the SET line goes to the top wherever the old one stood, and every
// plain SET of the variable is taken out, with or without an at sign. Nothing is put after the
// last line, so PATH C:\DOS stays without a line end.
TEST(StartupFileLines, AutoexecBatKeepsEveryUserLineWhateverItsLineEnd)
{
    // The last case meets the joining rule in a real file: with the SET line gone, "@ECHO OFF\r"
    // would run into the empty line's "\n", so it is stored with CR LF and the empty line
    // survives.
    expect_updates(
        update_autoexec, "AUTOEXEC.BAT",
        {
            {"lines ended by carriage returns alone", "SET RIZAVOD=C:\\OLD\r@ECHO OFF\rPATH C:\\DOS\r",
             set_line + "@ECHO OFF\rPATH C:\\DOS\r"},
            {"a mix of all three", "@ECHO OFF\nSET RIZAVOD=C:\\OLD\rPROMPT $P$G\r\nPATH C:\\DOS",
             set_line + "@ECHO OFF\nPROMPT $P$G\r\nPATH C:\\DOS"},
            {"blanks after the at sign", "@ SET RIZAVOD=C:\\OLD\r\n@\t set rizavod = c:\\old\nCLS\r",
             set_line + "CLS\r"},
            {"a condition that sets it is the user's",
             "IF EXIST C:\\ZUZ\\NUL SET RIZAVOD=C:\\ZUZ\r\nIF \"%RIZAVOD%\"==\"\" SET RIZAVOD=C:\\ZUZ\r",
             set_line + "IF EXIST C:\\ZUZ\\NUL SET RIZAVOD=C:\\ZUZ\r\nIF \"%RIZAVOD%\"==\"\" SET RIZAVOD=C:\\ZUZ\r"},
            {"mentions are the user's", "REM SET RIZAVOD=C:\\OLD\rECHO %RIZAVOD%\n",
             set_line + "REM SET RIZAVOD=C:\\OLD\rECHO %RIZAVOD%\n"},
            {"an empty line after a set line that follows a carriage return alone",
             "@ECHO OFF\rSET RIZAVOD=C:\\OLD\n\nCLS\r\n", set_line + "@ECHO OFF\r\n\nCLS\r\n"},
        });
}

// DOS reads a text file up to its first Ctrl+Z: the lines before it are the
// file's, and every byte from the mark on stays as it was, after the text
// the writers write, on a folder drive and on a FAT image alike.
struct MarkCase {
    std::string_view name;
    void (*update)(Session&);
    std::string_view file;
    std::string stored;
    std::string expected;
};

// Starts with the mark itself, so in an expected text it shows exactly where the written part
// ends.
const std::string after_mark = "\x1aREM kept after the mark\r\nFILES=30\r\n";

// Stands below the strings it is built from: objects at this level are initialised in the order
// they are defined. An unended line before the mark is treated by what follows it: FILES=30 gets
// CR LF because the pair comes next, while PATH C:\DOS runs straight into the mark because the SET
// line goes to the top.
const MarkCase mark_cases[] = {
    {"CONFIG.SYS, the lines before the mark get the pair", update_config_sys, "CONFIG.SYS",
     "DEVICE=C:\\DOS\\HIMEM.SYS\r\n" + after_mark, "DEVICE=C:\\DOS\\HIMEM.SYS\r\n" + device + base + after_mark},
    {"CONFIG.SYS, an old pair after the mark is no line of the file", update_config_sys, "CONFIG.SYS",
     "FILES=30\r\n\x1a" "DEVICE=X\\HPGLPLTR.SYS\r\nDEVICE=X\\ZOZUZE.SYS\r\n",
     "FILES=30\r\n" + device + base + "\x1a" "DEVICE=X\\HPGLPLTR.SYS\r\nDEVICE=X\\ZOZUZE.SYS\r\n"},
    {"CONFIG.SYS, a line the mark ends is ended before the pair", update_config_sys, "CONFIG.SYS",
     "FILES=30\x1a\x1a\0", "FILES=30\r\n" + device + base + "\x1a\x1a\0"},
    {"CONFIG.SYS, a mark alone", update_config_sys, "CONFIG.SYS", "\x1a", device + base + "\x1a"},
    {"AUTOEXEC.BAT, a set line after the mark stays", update_autoexec, "AUTOEXEC.BAT",
     "CLS\r\x1aSET RIZAVOD=C:\\OLD\r", set_line + "CLS\r\x1aSET RIZAVOD=C:\\OLD\r"},
    {"AUTOEXEC.BAT, the one after the mark is the user's", update_autoexec, "AUTOEXEC.BAT",
     "@ECHO OFF\r\nSET RIZAVOD=C:\\OLD\r\nPATH C:\\DOS" + after_mark,
     set_line + "@ECHO OFF\r\nPATH C:\\DOS" + after_mark},
};

TEST(StartupFileLines, BytesFromTheEndOfFileMarkOnStayAfterTheTextOnAFolderDrive)
{
    for (const MarkCase& c : mark_cases)
        expect_updates(c.update, c.file, {{c.name, c.stored, c.expected}});
}

TEST(StartupFileLines, BytesFromTheEndOfFileMarkOnStayAfterTheTextOnAnImageDrive)
{
    for (const MarkCase& c : mark_cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        const std::string image = t.temp_root + "/startup.img";
        testing::make_image(image, testing::FatSize::fat16);
        const std::string dos_path = "::" + std::string(c.file);
        // Put into the image before it is mounted, so the drive has the file from the start.
        testing::put_file(image, dos_path, c.stored);
        // An empty string means mounted. Without the drive the remaining checks would mean
        // nothing, so the test stops here.
        ASSERT_EQ(t.machine.dos.mount_image('D', image, 0, platform::DriveKind::fixed), "");
        t.session.settings = default_settings();
        // The file moves to D, but the drivers directory stays the default one on C, which is why
        // the expected lines are the same as on a folder drive.
        t.session.settings.config_drive = 'D';
        c.update(t.session);
        // Read from outside while the drive is still mounted: the new text must be in the image by
        // the time the update returns.
        EXPECT_EQ(testing::image_file(image, dos_path), c.expected) << "read back by mtools";
        // Twice gives what once gives.
        c.update(t.session);
        EXPECT_EQ(testing::image_file(image, dos_path), c.expected) << "read back by mtools";
        // An empty report is expected after two updates, so replacing the file must leave the
        // volume consistent as well as the text right.
        EXPECT_EQ(testing::check_volume(image), "");
        EXPECT_EQ(t.console.beeps, 0);
    }
}

}  // namespace
}  // namespace zuz
