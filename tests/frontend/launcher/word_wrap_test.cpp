/*
 * Checks a word wrapper with a table of texts and widths, comparing the whole list of lines that
 * comes back for each.
 */
#include "frontend/launcher/word_wrap.h"

#include <gtest/gtest.h>

namespace zuz::frontend {
namespace {

TEST(WordWrap, BreaksAtSpacesOnly)
{
    struct Case {
        std::string_view text;
        int width;
        std::vector<std::string> lines;
    };
    // Width 7 takes "one two" because that is exactly 7 characters, and width 0 gives no lines at
    // all.
    const Case cases[] = {
        {"", 10, {}},
        {"one", 10, {"one"}},
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 8, {"one two", "three"}},
        {"one two three", 13, {"one two three"}},
        {"  spaced   out  ", 20, {"spaced out"}},
        // A word longer than a line cannot be kept whole.
        {"a abcdefgh b", 4, {"a", "abcd", "efgh", "b"}},
        {"ab cd", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.text << " at " << c.width;
}

}  // namespace
}  // namespace zuz::frontend
