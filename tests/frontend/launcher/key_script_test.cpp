/*
 * Checks the text form of scripted key presses, in which a script becomes a list of steps, each a
 * key or a diskette change with its line. parse_key_script reads the text, while key_token and
 * disk_token write a step back in its standard spelling; the tests use the two directions against
 * each other and also pin key codes directly. A script that cannot be read gives an error with a
 * line and a message instead.
 */
#include "frontend/launcher/key_script.h"

#include <gtest/gtest.h>

namespace zuz::frontend {
namespace {

using platform::PcKey;

// Writes steps back in their standard form, so <enter> compares as <Enter>. Line numbers are lost
// here and need checks of their own.
std::vector<std::string> spelled(const ParsedKeyScript& script)
{
    std::vector<std::string> out;
    for (const ScriptStep& step : script.steps)
        out.push_back(step.kind == ScriptStep::Kind::key ? key_token(step.key) : disk_token(step.drive, step.change));
    return out;
}

TEST(KeyScript, ReadsKeysNamesCommentsAndDiskSteps)
{
    const ParsedKeyScript script = parse_key_script(
        "N  # the introduction\r\n"
        "<enter> <F1>\t<c-END> <lt> <HASH>\n"
        "#whole line\n"
        "c:\\a.b <Eject:a> <INSERT:b> a#b > <Byte:01> <scan:2D>\n");
    ASSERT_FALSE(script.error);
    const std::vector<std::string> expected = {
        "N", "<Enter>", "<F1>", "<C-End>", "<Lt>", "<Hash>", "c", ":", "\\", "a", ".", "b",
        "<Eject:A>", "<Insert:B>", "a", "<Hash>", "b", ">", "<Byte:01>", "<Scan:2D>"};
    EXPECT_EQ(spelled(script), expected);
    EXPECT_EQ(script.steps.front().line, 1);
    EXPECT_EQ(script.steps[1].line, 2);
    EXPECT_EQ(script.steps.back().line, 4);
}

TEST(KeyScript, OnlyAWholeTokenNamesAKey)
{
    // In Y<Enter> the < is not at the start of the token, so all its characters are typed one by
    // one. <> and <3 do start with it, but no letter follows, so they are text too.
    const ParsedKeyScript script = parse_key_script("Y<Enter> a<b <> <3 <");
    ASSERT_FALSE(script.error);
    const std::vector<std::string> expected = {"Y", "<Lt>", "E", "n", "t", "e", "r", ">", "a", "<Lt>", "b",
                                               "<Lt>", ">", "<Lt>", "3", "<Lt>"};
    EXPECT_EQ(spelled(script), expected);
}

TEST(KeyScript, AKeyNameWithoutItsEndIsNoText)
{
    // A < with a letter after it at the start of a token is taken as a key name, so a forgotten
    // end is an error and is not typed as text. <F1>>>a fails as well, because more follows the
    // closing >.
    for (std::string_view text : {"N\n<Enter", "N\n<enter>Y", "N\n<F1>>>a", "N\n<Eject:A"}) {
        const ParsedKeyScript script = parse_key_script(text);
        ASSERT_TRUE(script.error) << text;
        EXPECT_EQ(script.error->line, 2) << text;
        EXPECT_NE(script.error->message.find(": a key name ends with > and white space after it (<Lt> types <)"),
                  std::string::npos)
            << script.error->message;
    }
}

TEST(KeyScript, ContractKeyBytes)
{
    struct Case {
        std::string_view token;
        PcKey key;
    };
    // The codes are written out here because a round trip through key_token would still pass if
    // two names had their codes swapped.
    const Case cases[] = {
        {"<Enter>", PcKey::ascii(0x0D)},       {"<BS>", PcKey::ascii(0x08)},
        {"<Esc>", PcKey::ascii(0x1B)},         {"<Tab>", PcKey::ascii(0x09)},
        {"<Space>", PcKey::ascii(0x20)},       {"<F1>", PcKey::extended_key(0x3B)},
        {"<F10>", PcKey::extended_key(0x44)},  {"<Home>", PcKey::extended_key(0x47)},
        {"<Up>", PcKey::extended_key(0x48)},   {"<PgUp>", PcKey::extended_key(0x49)},
        {"<Left>", PcKey::extended_key(0x4B)}, {"<Right>", PcKey::extended_key(0x4D)},
        {"<End>", PcKey::extended_key(0x4F)},  {"<Down>", PcKey::extended_key(0x50)},
        {"<PgDn>", PcKey::extended_key(0x51)}, {"<Ins>", PcKey::extended_key(0x52)},
        {"<Del>", PcKey::extended_key(0x53)},  {"<C-End>", PcKey::extended_key(0x75)},
    };
    for (const Case& c : cases) {
        const ParsedKeyScript script = parse_key_script(c.token);
        ASSERT_FALSE(script.error) << c.token;
        ASSERT_EQ(script.steps.size(), 1u);
        EXPECT_EQ(script.steps[0].key, c.key) << c.token;
    }
}

TEST(KeyScript, CommonSpellingsAreAliasesWrittenBackAsTheName)
{
    struct Case {
        std::string_view alias;
        std::string_view name;
    };
    const Case cases[] = {
        {"<Backspace>", "<BS>"}, {"<DELETE>", "<Del>"}, {"<insert>", "<Ins>"},
        {"<Escape>", "<Esc>"},   {"<Return>", "<Enter>"},
    };
    for (const Case& c : cases) {
        const ParsedKeyScript script = parse_key_script(c.alias);
        ASSERT_FALSE(script.error) << c.alias;
        EXPECT_EQ(spelled(script), std::vector<std::string>{std::string(c.name)}) << c.alias;
    }
    // <Insert:X> is still the diskette step.
    EXPECT_EQ(spelled(parse_key_script("<Insert> <Insert:a>")), (std::vector<std::string>{"<Ins>", "<Insert:A>"}));
}

TEST(KeyScript, AnUnknownNameListsTheNames)
{
    const ParsedKeyScript script = parse_key_script("<Bksp>");
    ASSERT_TRUE(script.error);
    const std::string& message = script.error->message;
    for (std::string_view name : {"<Bksp>", "<Enter>", "<BS>", "<F10>", "<C-End>", "<Hash>", "<Eject:X>"})
        EXPECT_NE(message.find(name), std::string::npos) << name << " missing from: " << message;
    // The whole list of names has to stay on a single line.
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST(KeyScript, ErrorsNameTheLine)
{
    struct Case {
        std::string_view text;
        int line;
        std::string_view message_part;
    };
    // Blank and comment lines count towards the line number. <Lt><Hash> is one token, since only
    // white space parts tokens, and so it is an unknown name. A character of several bytes is
    // reported by its first byte, 0xC3.
    const Case cases[] = {
        {"<Foo>", 1, "unknown key name <Foo>"},
        {"a\n\n  <Lt><Hash>", 3, "unknown key name <Lt><Hash>"},
        {"<Eject:>", 1, "one letter"},
        {"<Eject:AB>", 1, "one letter"},
        {"<Insert:1>", 1, "one letter"},
        {"<Byte:00>", 1, "01 to FF"},
        {"<Byte:1>", 1, "two hexadecimal digits"},
        {"<Scan:XY>", 1, "two hexadecimal digits"},
        {"ok\n\xC3\xA9", 2, "byte 0xC3"},
        {"a\x01", 1, "byte 0x01"},
        {"# <Foo> is only a comment\nq\x7F", 2, "byte 0x7F"},
    };
    for (const Case& c : cases) {
        const ParsedKeyScript script = parse_key_script(c.text);
        ASSERT_TRUE(script.error) << c.text;
        EXPECT_EQ(script.error->line, c.line) << c.text;
        EXPECT_NE(script.error->message.find(c.message_part), std::string::npos)
            << c.text << " gave: " << script.error->message;
    }
}

TEST(KeyScript, ErrorsShowControlBytesEscapedAndLongTokensCut)
{
    struct Case {
        std::string text;
        std::string_view message_part;
    };
    const std::string huge = "<" + std::string(1 << 20, 'k') + ">";
    // The byte count is that of the uncut token with its brackets: 1048576 + 2 and 1000 + 2. The
    // literal with \x9B is split because the 1 after it would otherwise be read as part of the
    // hexadecimal escape.
    const Case cases[] = {
        {"<\x1B[2J>", "unknown key name <\\x1B[2J>"},
        {"<Eject:\x1B]0;title\x07>", "<Eject:\\x1B]0;title\\x07>: the drive"},
        {"<Byte:\x9B" "1>", "<Byte:\\x9B1>: expected"},
        {huge, "<kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk... (1048578 bytes)"},
        {"<" + std::string(1000, '\x1B') + ">", "<\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B... (1002 bytes)"},
    };
    for (const Case& c : cases) {
        const ParsedKeyScript script = parse_key_script(c.text);
        ASSERT_TRUE(script.error);
        const std::string& message = script.error->message;
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        // The token is cut; an unknown name's message also lists the names.
        EXPECT_LT(message.size(), 400u);
        for (char byte : message)
            EXPECT_TRUE(byte >= ' ' && byte < 0x7F) << message;
    }
}

TEST(KeyScript, EmptyAndCommentOnlyScriptsHaveNoKeys)
{
    // Nothing to type is a valid script, and a # as the very last byte is still a comment.
    for (std::string_view text : {"", "   \n\t\n", "# nothing\n#<Foo>", "#"}) {
        const ParsedKeyScript script = parse_key_script(text);
        EXPECT_FALSE(script.error) << text;
        EXPECT_TRUE(script.steps.empty()) << text;
    }
}

TEST(KeyScript, EveryKeyReadsBackFromItsToken)
{
    std::vector<PcKey> keys;
    // Plain codes start at 1 because <Byte:00> is refused, while extended keys start at 0;
    // together they make 255 + 256 = 511 keys.
    for (int code = 1; code < 256; ++code)
        keys.push_back(PcKey::ascii(static_cast<std::uint8_t>(code)));
    for (int scan = 0; scan < 256; ++scan)
        keys.push_back(PcKey::extended_key(static_cast<std::uint8_t>(scan)));
    for (const PcKey key : keys) {
        const std::string token = key_token(key);
        const ParsedKeyScript script = parse_key_script(token);
        // The message is read only when the check fails, that is, when there is an error to read
        // it from.
        ASSERT_FALSE(script.error) << token << ": " << script.error->message;
        ASSERT_EQ(script.steps.size(), 1u) << token;
        EXPECT_EQ(script.steps[0].key, key) << token;
    }
}

TEST(KeyScript, TokensThatWouldBeMisreadAreNamed)
{
    // Typed as themselves, <, # and the space could open a name, open a comment or part two
    // tokens. A lone > has no such meaning and needs no name.
    EXPECT_EQ(key_token(PcKey::ascii('<')), "<Lt>");
    EXPECT_EQ(key_token(PcKey::ascii('#')), "<Hash>");
    EXPECT_EQ(key_token(PcKey::ascii(' ')), "<Space>");
    EXPECT_EQ(key_token(PcKey::ascii('>')), ">");
    EXPECT_EQ(key_token(PcKey::ascii(0x7F)), "<Byte:7F>");
    EXPECT_EQ(key_token(PcKey::extended_key(0x2D)), "<Scan:2D>");
}

}  // namespace
}  // namespace zuz::frontend
