// Taking a run's edit of a start-up file out of the file as the user has
// it now: the lines the user added or changed stay byte for byte, line ends
// included; an edit whose lines were changed or removed since is refused.
#include "platform/undo/line_revert.h"

#include <gtest/gtest.h>

namespace zuz::platform::undo {
namespace {

constexpr std::string_view before = "@ECHO OFF\r\nPATH C:\\DOS\r\nPROMPT $P$G\r\n";
// The run changed PATH and added a line after PROMPT.
constexpr std::string_view left = "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\r\nPROMPT $P$G\r\nSET RIZAVOD=C:\\CP10\\ZUZ\r\n";

struct Case {
    const char* name;
    std::string_view now;
    std::optional<std::string_view> reverted;
    std::size_t kept = 0;
};

TEST(LineRevert, TakesTheEditOutAroundLinesEditedSince)
{
    const Case cases[] = {
        {"untouched", left, before, 0},
        {"a line before the run's",
         "REM top\n@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\r\nPROMPT $P$G\r\nSET RIZAVOD=C:\\CP10\\ZUZ\r\n",
         "REM top\n@ECHO OFF\r\nPATH C:\\DOS\r\nPROMPT $P$G\r\n", 1},
        {"a line between the run's",
         "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\r\nPROMPT $P$G\r\nREM mine\r\nSET RIZAVOD=C:\\CP10\\ZUZ\r\n",
         "@ECHO OFF\r\nPATH C:\\DOS\r\nPROMPT $P$G\r\nREM mine\r\n", 1},
        {"lines after the run's, the last without its end",
         "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\r\nPROMPT $P$G\r\nSET RIZAVOD=C:\\CP10\\ZUZ\r\nREM a\r\nREM b",
         "@ECHO OFF\r\nPATH C:\\DOS\r\nPROMPT $P$G\r\nREM a\r\nREM b", 2},
        {"a line of the file changed", "@echo off\r\nPATH C:\\DOS;C:\\CP10\r\nPROMPT $P$G\r\nSET RIZAVOD=C:\\CP10\\ZUZ\r\n",
         "@echo off\r\nPATH C:\\DOS\r\nPROMPT $P$G\r\n", 1},
        {"a line the run wrote changed",
         "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10;C:\\MINE\r\nPROMPT $P$G\r\nSET RIZAVOD=C:\\CP10\\ZUZ\r\n", std::nullopt},
        {"a line the run wrote deleted", "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\r\nPROMPT $P$G\r\n", std::nullopt},
        {"a line the run wrote given another line end",
         "@ECHO OFF\r\nPATH C:\\DOS;C:\\CP10\r\nPROMPT $P$G\r\nSET RIZAVOD=C:\\CP10\\ZUZ\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RevertedText> reverted = revert_edit(before, left, c.now);
        ASSERT_EQ(reverted.has_value(), c.reverted.has_value());
        if (reverted) {
            EXPECT_EQ(reverted->text, *c.reverted);
            EXPECT_EQ(reverted->kept_lines, c.kept);
        }
    }
}

TEST(LineRevert, PutsRemovedLinesBackOnlyWhereTheirNeighboursStillMeet)
{
    // The run removed the middle line.
    constexpr std::string_view old_text = "A\r\nB\r\nC\r\n";
    constexpr std::string_view run_text = "A\r\nC\r\n";
    EXPECT_EQ(revert_edit(old_text, run_text, "A\r\nC\r\nD\r\n")->text, "A\r\nB\r\nC\r\nD\r\n");
    EXPECT_EQ(revert_edit(old_text, run_text, "A\r\nX\r\nC\r\n"), std::nullopt);
    EXPECT_EQ(revert_edit(old_text, run_text, "A\r\n"), std::nullopt);
    // Removed at either end of the file: the end itself is the neighbour.
    EXPECT_EQ(revert_edit("A\r\nB\r\n", "B\r\n", "B\r\nX\r\n")->text, "A\r\nB\r\nX\r\n");
    EXPECT_EQ(revert_edit("A\r\nB\r\n", "B\r\n", "X\r\nB\r\n"), std::nullopt);
    EXPECT_EQ(revert_edit("A\r\nB\r\n", "A\r\n", "A\r\nX\r\n"), std::nullopt);
    // A file the run made: its lines go, the user's stay.
    EXPECT_EQ(revert_edit("", "SET X=1\r\n", "SET X=1\r\nREM mine\r\n")->text, "REM mine\r\n");
    // A line the file had without its end gets one when a line follows.
    EXPECT_EQ(revert_edit("A\r\nB", "A\r\nB\r\nSET X=1\r\n", "A\r\nB\r\nSET X=1\r\nREM mine\r\n")->text,
              "A\r\nB\r\nREM mine\r\n");
}

}  // namespace
}  // namespace zuz::platform::undo
