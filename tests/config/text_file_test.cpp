// Start-up files read whole and written back: the text comes in as stored,
// up to an end-of-file mark, whether or not the drive can tell its size
// first, and goes out byte for byte; a file is compared without being held.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/text_file.h"
#include "support/test_machine.h"

namespace zuz {
namespace {

using platform::DosError;
using platform::HostCall;
using testing::HostFault;
using testing::TestMachine;

// Several of the DOS layer's buffers long, with every kind of line end, a
// line longer than a buffer, and a mark after which nothing counts.
std::string long_text()
{
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "REM line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    text += std::string(200000, 'x') + "\r\nLAST";
    return text;
}

TEST(TextFile, ReadsTheWholeTextUpToTheMarkWhateverTheSizeQueryMeets)
{
    const std::string text = long_text();
    // The seek that fails (0: none): the size is asked for with three, and
    // the file is read whole without it, but never from the wrong place.
    for (const int failing_seek : {0, 1, 2, 3}) {
        SCOPED_TRACE(failing_seek);
        TestMachine t;
        t.machine.dos.set_critical_error_handler([](std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
            return platform::CriticalAction::fail;
        });
        const std::string from_mark = "\x1a" "after the mark\r\n\x1a";
        t.write_host_file('C', "CONFIG.SYS", text + from_mark);
        if (failing_seek > 0)
            t.host.fail(HostCall::seek, failing_seek, HostFault::io_error);
        Lines lines;
        std::string after_mark;
        const DosError read = read_text_file(t.machine.dos, "C:\\CONFIG.SYS", lines, &after_mark);
        if (failing_seek == 3) {
            EXPECT_NE(read, DosError::none);
            continue;
        }
        ASSERT_EQ(read, DosError::none);
        EXPECT_EQ(join_lines(lines), text);
        std::size_t count = 0;
        for ([[maybe_unused]] const std::string_view line : lines)
            ++count;
        EXPECT_EQ(count, 6002U);

        EXPECT_EQ(after_mark, from_mark);

        EXPECT_EQ(write_text_file(t.machine.dos, "C:\\AUTOEXEC.BAT", lines), DosError::none);
        EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), text);
        EXPECT_TRUE(file_holds_text(t.machine.dos, "C:\\AUTOEXEC.BAT", lines));
        // What stood from the mark on goes after the text again.
        EXPECT_EQ(write_text_file(t.machine.dos, "C:\\AUTOEXEC.BAT", lines, after_mark), DosError::none);
        EXPECT_EQ(t.read_host_file('C', "AUTOEXEC.BAT"), text + from_mark);
        EXPECT_TRUE(file_holds_text(t.machine.dos, "C:\\AUTOEXEC.BAT", lines, after_mark));
        EXPECT_FALSE(file_holds_text(t.machine.dos, "C:\\AUTOEXEC.BAT", lines));
    }
}

// The line end goes into the room after the text read, without a copy of
// the line; a copy of the list that shares the block is not changed by it,
// and ends its own last line apart.
TEST(TextFile, AnUnendedLastLineIsEndedWhereItWasRead)
{
    const std::string long_line = "REM " + std::string(100000, 'x');
    TestMachine t;
    t.write_host_file('C', "CONFIG.SYS", "FILES=20\n" + long_line);
    Lines lines;
    ASSERT_EQ(read_text_file(t.machine.dos, "C:\\CONFIG.SYS", lines), DosError::none);
    const char* const read_at = lines.pieces().back().data();
    Lines copy = lines;
    lines.end_last_line();
    lines.push_back("BUFFERS=20\r\n");
    EXPECT_EQ(join_lines(lines), "FILES=20\n" + long_line + "\r\nBUFFERS=20\r\n");
    // The line and its new end are still where the file was read to.
    EXPECT_EQ(lines.pieces().front().data(), read_at);
    EXPECT_TRUE(lines.pieces().front().ends_with(long_line + "\r\n"));

    EXPECT_EQ(join_lines(copy), "FILES=20\n" + long_line);
    copy.end_last_line();
    copy.end_last_line();
    EXPECT_EQ(join_lines(copy), "FILES=20\n" + long_line + "\r\n");
    EXPECT_EQ(join_lines(lines), "FILES=20\n" + long_line + "\r\nBUFFERS=20\r\n");
}

TEST(TextFile, HoldsTextOnlyWhenEveryByteIsTheSame)
{
    const std::string text = long_text();
    const Lines lines = split_lines(text);
    struct Case {
        std::string stored;
        bool holds;
    };
    std::string changed = text;
    changed[150000] = 'y';
    const Case cases[] = {
        {text, true},
        {text + "\r\n", false},
        {text.substr(0, text.size() - 1), false},
        {changed, false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.size());
        TestMachine t;
        t.write_host_file('C', "CONFIG.SYS", c.stored);
        EXPECT_EQ(file_holds_text(t.machine.dos, "C:\\CONFIG.SYS", lines), c.holds);
    }
    TestMachine t;
    EXPECT_FALSE(file_holds_text(t.machine.dos, "C:\\CONFIG.SYS", lines));
}

}  // namespace
}  // namespace zuz
