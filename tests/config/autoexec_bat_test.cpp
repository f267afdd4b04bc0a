/*
 * Checks that updating AUTOEXEC.BAT puts one SET RIZAVOD line at the top, drops the older lines
 * that set the variable and leaves the other bytes alone. The first tests work on text in memory:
 * one line at a time, then whole texts through splitting, editing and joining. The later ones fill
 * a session with the default settings, run the update on a drive C of the test session, and
 * compare the resulting bytes and, where the way of writing matters, the recorded drive events.
 */
#include "config/autoexec_bat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "config/writers.h"
#include "state/install_settings.h"
#include "support/test_session.h"

namespace zuz {
namespace {

using testing::TestSession;

using testing::with_crlf;

const std::string set_line = "SET RIZAVOD=C:\\CP10\\ZUZ\n";

// The update of a file whose lines end in CR LF; the cases are written with
// line feeds alone.
std::string updated(std::string_view old_text)
{
    // The expected texts must go through with_crlf as well, because joining gives back the line
    // ends that were split.
    const std::string stored = with_crlf(old_text);
    return join_lines(autoexec_with_rizavod(split_lines(stored), "C:\\CP10\\ZUZ"));
}

TEST(AutoexecLines, OnlyLinesThatSetTheVariableAreRemoved)
{
    struct Case {
        std::string_view line;
        bool sets;
    };
    // Blanks, tabs and one @ may stand before SET, and blanks around the name, in either case. The
    // name must match whole and be followed by =, so SET RIZAVODX=1 and a bare SET RIZAVOD both
    // stay.
    constexpr Case cases[] = {
        {"SET RIZAVOD=C:\\OLD\n", true},
        {"set rizavod=c:\\old\n", true},
        {"Set RizaVod=\n", true},
        {"  SET RIZAVOD = C:\\OLD\n", true},
        {"@SET RIZAVOD=C:\\OLD\n", true},
        {"\t@set\trizavod\t=x", true},
        {"@ SET RIZAVOD=C:\\OLD\r\n", true},
        {"  @ \t set rizavod=x\r", true},
        {"IF EXIST C:\\ZUZ\\NUL SET RIZAVOD=C:\\ZUZ\r\n", false},
        {"if not \"%RIZAVOD%\"==\"\" set rizavod=x\n", false},
        {"PATH C:\\DOS;%RIZAVOD%\n", false},
        {"ECHO RIZAVOD is set\n", false},
        {"REM SET RIZAVOD=C:\\OLD\n", false},
        {"SET RIZAVODX=1\n", false},
        {"SETRIZAVOD=1\n", false},
        {"SET PATH=%RIZAVOD%;C:\\DOS\n", false},
        {"SET RIZAVOD\n", false},
        {"@ECHO OFF\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sets_rizavod(c.line), c.sets) << c.line;
}

TEST(AutoexecLines, TheNewLineComesFirstAndTheOthersStayAsTheyAre)
{
    // The texts are owned strings: some are joined at run time, and a view of such a temporary
    // would dangle.
    struct Case {
        std::string_view name;
        std::string old_text;
        std::string new_text;
    };
    const std::string long_path = "PATH C:\\" + std::string(250, 'D') + ";%RIZAVOD%\n";
    const Case cases[] = {
        {"an echo-off, a lower-case set and a PATH", "@echo off\nset rizavod=c:\\old\nPATH C:\\DOS;C:\\CP10\n",
         set_line + "@echo off\nPATH C:\\DOS;C:\\CP10\n"},
        {"lines that only mention the variable are kept",
         "REM rizavod\nPATH C:\\DOS;%RIZAVOD%\nSET RIZAVOD=C:\\OLD\nECHO %RIZAVOD%\n",
         set_line + "REM rizavod\nPATH C:\\DOS;%RIZAVOD%\nECHO %RIZAVOD%\n"},
        {"an empty file", "", set_line},
        {"a last line without a line end stays without one", "@ECHO OFF\nPROMPT $P$G",
         set_line + "@ECHO OFF\nPROMPT $P$G"},
        {"a long line is kept whole", long_path, set_line + long_path},
        {"a long set line goes whole", "SET RIZAVOD=C:\\" + std::string(300, 'Z') + "\nCLS\n", set_line + "CLS\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updated(c.old_text), with_crlf(c.new_text));
        // Twice gives what once gives: one SET line, at the top.
        EXPECT_EQ(updated(c.new_text), with_crlf(c.new_text));
    }
}

// ---- On the start-up drive -------------------------------------------------

TEST(AutoexecUpdate, WithoutAFileTheNewOneHoldsTheLineAloneWithoutALineEnd)
{
    TestSession t;
    t.session.settings = default_settings();
    update_autoexec(t.session);
    EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), "SET RIZAVOD=C:\\CP10\\ZUZ");
    // With no old file to protect, the new one is written directly, with no temporary file or
    // rename.
    EXPECT_EQ(t.drive_events.lines, std::vector<std::string>{"wrote C:\\AUTOEXEC.BAT"});
}

// A long file is read in blocks that end at line ends, by reads that end
// at the first megabyte (and at every power of two below it): the lines
// that set the variable go wherever the reads and the blocks end.
TEST(AutoexecUpdate, ALongFileLosesItsSetLinesWhereverItsBlocksEnd)
{
    constexpr std::size_t mib = 1024 * 1024;
    const std::string old_set = "SET RIZAVOD=C:\\OLD\n";
    // Gives exactly `bytes` bytes in lines of at most 80, line feed included; the last line takes
    // the remainder, so the next text starts at a chosen offset.
    const auto filler = [](std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) {
            const std::size_t line = std::min<std::size_t>(80, bytes - text.size());
            text += std::string(line - 1, 'e') + "\n";
        }
        return text;
    };
    struct Case {
        std::string_view name;
        std::string before;  // the lines before two set lines in a row
    };
    // The set line has 19 bytes. After mib - 19 bytes it ends exactly at the megabyte; after mib -
    // 7 only "SET RIZ" falls before it.
    const Case cases[] = {
        {"a set line ends the first read", filler(mib - old_set.size())},
        {"the first read ends inside a set line", filler(mib - 7)},
        {"a line longer than a read before them", "REM " + std::string(mib + 1000, 'e') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession t;
        t.session.settings = default_settings();
        const std::string middle = filler(mib + 999);
        t.write_host_file('C', "AUTOEXEC.BAT", c.before + old_set + old_set + middle + "set rizavod=x");
        update_autoexec(t.session);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of text on a failure.
        // The kept lines still end in bare line feeds; only the new line has CR LF.
        EXPECT_TRUE(t.read_host_file('C', "AUTOEXEC.BAT") == with_crlf(set_line) + c.before + middle);
    }
}

TEST(AutoexecUpdate, AnOldFileIsReplacedThroughTheTemporaryFile)
{
    TestSession t;
    t.session.settings = default_settings();
    // The byte 0x1A is the DOS end-of-text mark; it and what follows must survive, as must the
    // bare line feed before it.
    t.write_host_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nSET RIZAVOD=C:\\OLD\r\nPATH C:\\DOS\n\x1aJUNK");
    update_autoexec(t.session);
    EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), "SET RIZAVOD=C:\\CP10\\ZUZ\r\n@ECHO OFF\r\nPATH C:\\DOS\n\x1aJUNK");
    EXPECT_EQ(t.host_entries('C'), std::vector<std::string>{"AUTOEXEC.BAT"});
    // The order matters: the new text is complete under the temporary name before the rename puts
    // it in the old file's place.
    EXPECT_EQ(t.drive_events.lines,
              (std::vector<std::string>{"wrote C:\\ROREVUVA.TMP", "renamed C:\\ROREVUVA.TMP C:\\AUTOEXEC.BAT"}));
}

}  // namespace
}  // namespace zuz
