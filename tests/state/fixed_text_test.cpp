#include "state/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zuz {
namespace {

TEST(FixedText, AssignmentsThatDoNotFitAreCut)
{
    FixedText<5> text("abcdefg");
    EXPECT_EQ(text, "abcd");
    text = "";
    EXPECT_TRUE(text.empty());
}

// The cut of a typed path to its directory assigns a view of the buffer to
// the buffer itself; the sanitizer run catches an overlapping copy.
TEST(FixedText, AViewOfItselfCanBeAssigned)
{
    FixedText<200> path("C:\\CP10\\ZUZ\\CGI.CFG");
    path.assign(path.view().substr(0, 11));
    EXPECT_EQ(path, "C:\\CP10\\ZUZ");
    path.assign(path.view().substr(3));
    EXPECT_EQ(path, "CP10\\ZUZ");
    path.assign(path.view());
    EXPECT_EQ(path, "CP10\\ZUZ");
}

}  // namespace
}  // namespace zuz
