// The cursor motion read once from its template against the terminfo
// library's own formatting of the same template, at every place of a
// screen and at numbers wider than the padding; the templates it does not
// take are left to the library.
#include "frontend/terminal/cursor_address.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/terminal/terminfo.h"

namespace zuz::frontend::terminal {
namespace {

// The library's answer for a template; any loaded description formats it.
class AgainstTheLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        m_description = TerminalDescription::load("vt100");
        if (!m_description)
            GTEST_SKIP() << "no vt100 description here";
    }

    // Every mismatch between the two, as "row,column: ours | the library's".
    std::string mismatches(const std::string& capability, const CursorAddress& address) const
    {
        std::string found;
        const auto compare = [&](int row, int column) {
            std::string ours;
            address.append(ours, row, column);
            const std::string theirs = m_description->with_parameters(capability, row, column);
            if (ours != theirs && found.size() < 400)
                found += std::to_string(row) + "," + std::to_string(column) + ": " + ours + " | " + theirs + "\n";
        };
        for (int row = 0; row < 60; ++row)
            for (int column = 0; column < 132; ++column)
                compare(row, column);
        for (const int wide : {99, 100, 998, 999, 1000, 12345})
            compare(wide, wide);
        return found;
    }

    std::unique_ptr<TerminalDescription> m_description;
};

TEST_F(AgainstTheLibrary, plain_templates_are_formatted_as_the_library_does)
{
    const char* const templates[] = {
        "\x1b[%i%p1%d;%p2%dH",   // nearly every terminal's
        "\x1b[%p1%d;%p2%dH",     // counted from 0
        "\x1b[%i%p2%d;%p1%dH",   // the column first
        "\x1b[%i%i%p1%d;%p2%dH",  // %i twice counts from 1 still
        "\x1b=%p1%02d%p2%03d",   // padded with zeros
        "%%%p1%2d,%p2%3d%%x",    // with spaces, and a literal %
        "%p1%d%p1%d",            // a parameter twice
        "\x1b[H",                // no parameter at all
    };
    for (const char* capability : templates) {
        const std::optional<CursorAddress> address = CursorAddress::read(capability);
        ASSERT_TRUE(address.has_value()) << capability;
        EXPECT_EQ(mismatches(capability, *address), "") << capability;
    }
}

TEST(CursorAddress, templates_of_other_operations_are_left_to_the_library)
{
    const char* const templates[] = {
        "\x1b=%p1%' '%+%c%p2%' '%+%c",  // characters of sums
        "\x1b[%d;%dH",                    // parameters taken without %p
        "\x1b[%p1%d;%i%p2%dH",            // %i after a parameter is taken
        "\x1b[%p1%d;%p2%d;%p3%dH",        // a third parameter
        "\x1b[%p1%x;%p2%dH",              // hexadecimal
        "\x1b[%p1%:-3d;%p2%dH",           // printf flags
        "\x1b[%p1%10d;%p2%dH",            // a width of two digits
        "\x1b[%p1%0d;%p2%dH",             // zeros without a width
        "%?%p1%{8}%<%t%p1%d%;",           // a condition
        "\x1b[%p1",                       // a parameter never printed
        "\x1b[%p1%d%",                    // a lone % at the end
    };
    for (const char* capability : templates)
        EXPECT_FALSE(CursorAddress::read(capability).has_value()) << capability;
}

// The descriptions of the terminals the front end meets most are read, and
// give what the library gives for their own cup.
TEST_F(AgainstTheLibrary, common_terminals_cursor_motion_is_read)
{
    for (const char* type : {"xterm-256color", "xterm", "vt100", "vt220", "screen", "screen-256color",
                             "tmux-256color", "linux", "rxvt", "ansi", "putty"}) {
        const std::unique_ptr<TerminalDescription> description = TerminalDescription::load(type);
        if (!description)
            continue;
        const std::string capability = description->text("cup");
        const std::optional<CursorAddress> address = CursorAddress::read(capability);
        ASSERT_TRUE(address.has_value()) << type;
        EXPECT_EQ(mismatches(capability, *address), "") << type;
    }
}

}  // namespace
}  // namespace zuz::frontend::terminal
