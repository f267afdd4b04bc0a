/*
 * Checks the notice for a window too small for the installer, which size_notice lays out as lines
 * of text with a column and row counted from 1. Exact texts fix the wrapping and centring, and a
 * sweep over window sizes checks the bounds.
 */
#include "frontend/terminal/size_notice.h"

#include <gtest/gtest.h>

namespace zuz::frontend::terminal {

// Outside the unnamed namespace, because GoogleTest finds it by way of the namespace that
// NoticeLine belongs to.
void PrintTo(const NoticeLine& line, std::ostream* out)
{
    *out << "(" << line.column << ", " << line.row << ") \"" << line.text << "\"";
}

namespace {

std::vector<std::string> texts(const std::vector<NoticeLine>& notice)
{
    std::vector<std::string> out;
    for (const NoticeLine& line : notice)
        out.push_back(line.text);
    return out;
}

TEST(SizeNotice, WholeWordsCentredInTheWindow)
{
    // The first line has 66 characters, so 70 columns leave 4 over, 2 on either side, and it
    // starts in column 3. Two lines in 20 rows leave 9 above, which gives row 10.
    EXPECT_EQ(size_notice(70, 20),
              (std::vector<NoticeLine>{
                  {3, 10, "zuz-install needs a terminal of at least 80x24; this one is 70x20."},
                  {21, 11, "Please make the window larger."},
              }));
    // The second line has exactly 30 characters and fills the window's width.
    EXPECT_EQ(texts(size_notice(30, 10)), (std::vector<std::string>{"zuz-install needs a terminal", "of at least 80x24; this one is",
                                                                    "30x10. Please make the window", "larger."}));
}

TEST(SizeNotice, FitsEveryWindow)
{
    // Runs one column and one row past 80x24. Narrow windows cannot hold a whole word, yet no line
    // may pass the edge.
    for (int columns = 1; columns <= 81; ++columns) {
        for (int rows = 1; rows <= 25; ++rows) {
            for (const NoticeLine& line : size_notice(columns, rows)) {
                EXPECT_GE(line.column, 1);
                EXPECT_LE(line.column - 1 + static_cast<int>(line.text.size()), columns) << columns << "x" << rows;
                EXPECT_GE(line.row, 1);
                EXPECT_LE(line.row, rows) << columns << "x" << rows;
            }
        }
    }
}

TEST(SizeNotice, AShortNoticeForATinyWindow)
{
    // The long text would need more rows than these windows have, so a shorter wording takes its
    // place.
    EXPECT_EQ(texts(size_notice(20, 2)), (std::vector<std::string>{"Needs 80x24, is", "20x2."}));
    EXPECT_EQ(texts(size_notice(40, 1)), (std::vector<std::string>{"Needs 80x24, is 40x1."}));
}

}  // namespace
}  // namespace zuz::frontend::terminal
