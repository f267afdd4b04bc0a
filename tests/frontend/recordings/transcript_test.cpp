/*
 * Checks the text log of a run, which is made of screen blocks and one-line events. A block holds
 * the rows as UTF-8, then a row of attribute classes for each of them, then the cursor's place.
 * One test keeps a single transcript through several screens and compares it with a new transcript
 * for each, while the event test writes one line of each kind in turn.
 */
#include "frontend/recordings/transcript.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/screen_cells.h"
#include "support/text_lines.h"

namespace zuz::frontend {
namespace {

using platform::Cell;
using platform::PcKey;
using platform::Screen;
using zuz::testing::lines_of;
using zuz::testing::put_cell;

TEST(Transcript, ScreenBlockShowsGlyphsAttributeClassesAndCursor)
{
    Screen screen;
    // In the class rows 0x17 reads as n, 0x1F as B and the untouched 0x07 as a dot; the 0x70 and
    // 0x87 used here read as a question mark.
    put_cell(screen, 1, 1, Cell{0xC9, 0x17});  // box corner
    put_cell(screen, 2, 1, Cell{0xCD, 0x1F});
    put_cell(screen, 80, 1, Cell{'x', 0x70});
    put_cell(screen, 1, 25, Cell{0x00, 0x07});
    put_cell(screen, 79, 25, Cell{'%', 0x87});
    screen.move_cursor(30, 25);

    StringOutput out;
    Transcript transcript(out);
    transcript.screen(screen);
    const std::vector<std::string> lines = lines_of(out.str());

    // The 53 lines put "attr" at index 26 and the cursor at 52. A wrong count stops the test here,
    // before the lines below are indexed.
    ASSERT_EQ(lines.size(), 1u + 25u + 1u + 25u + 1u);
    EXPECT_EQ(lines[0], "screen");
    EXPECT_EQ(lines[1], "\u2554\u2550" + std::string(77, ' ') + "x");
    // The zero byte in column 1 reads as a space, and the blank in column 80 is kept, so the row
    // is still 80 wide.
    EXPECT_EQ(lines[25], std::string(78, ' ') + "% ");
    EXPECT_EQ(lines[26], "attr");
    EXPECT_EQ(lines[27], "nB" + std::string(77, '.') + "?");
    EXPECT_EQ(lines[28], std::string(80, '.'));
    EXPECT_EQ(lines[51], std::string(78, '.') + "?.");
    EXPECT_EQ(lines[52], "cursor 30 25");
}

// Blocks are made only where the screen changed: each one must still read
// as the block of a transcript that sees that screen first.
TEST(Transcript, EachBlockShowsTheScreenAsItIsThen)
{
    const auto fresh_block = [](const Screen& screen) {
        StringOutput out;
        Transcript transcript(out);
        transcript.screen(screen);
        return out.str();
    };
    Screen screen;
    StringOutput out;
    Transcript transcript(out);
    // Grows by one reference block at each show, so comparing the whole output also catches a
    // block that is missing or written twice.
    std::string expected;
    const auto show = [&] {
        transcript.screen(screen);
        expected += fresh_block(screen);
        EXPECT_EQ(out.str(), expected);
    };
    show();
    show();  // unchanged
    put_cell(screen, 40, 12, Cell{0xDB, 0x1F});
    show();
    screen.move_cursor(3, 4);
    show();  // only the cursor moved
    put_cell(screen, 40, 12, Cell{0xDB, 0x17});  // only the attribute changed
    put_cell(screen, 1, 25, Cell{'Z', 0x17});
    show();
}

TEST(Transcript, EventLines)
{
    StringOutput out;
    Transcript transcript(out);
    transcript.key(PcKey::ascii('N'));
    transcript.key(PcKey::extended_key(0x3B));
    transcript.key(PcKey::ascii(' '));
    transcript.pause(2000);
    transcript.beep();
    transcript.disk('A', DiskChange::eject);
    transcript.disk('A', DiskChange::insert);
    // Drive changes are called through the base interface, which is all that a caller reporting
    // them needs to know.
    platform::DriveEvents& events = transcript;
    events.made_directory("C:\\CP10");
    events.wrote_file("C:\\CP10\\ZUZ\\CGI.CFG");
    events.deleted_file("C:\\CONFIG.SYS");
    events.renamed_file("C:\\RORAVUVA.TMP", "C:\\CONFIG.SYS");
    // A finished installer gives a bare "end", while a script that ran out adds its reason.
    transcript.end(RunEnd::script_ran_out);
    transcript.end(RunEnd::installer_finished);
    EXPECT_EQ(out.str(),
              "key N\n"
              "key <F1>\n"
              "key <Space>\n"
              "pause 2000\n"
              "beep\n"
              "disk A out\n"
              "disk A in\n"
              "made C:\\CP10\n"
              "wrote C:\\CP10\\ZUZ\\CGI.CFG\n"
              "deleted C:\\CONFIG.SYS\n"
              "renamed C:\\RORAVUVA.TMP C:\\CONFIG.SYS\n"
              "end: key script ran out\n"
              "end\n");
}

}  // namespace
}  // namespace zuz::frontend
