/*
 * Checks the mapping of code page 437 bytes to Unicode, by counting distinct glyphs and by known
 * pairs, and the UTF-8 encoder with one code point for each length from one to four bytes.
 */
#include "frontend/launcher/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zuz::frontend {
namespace {

TEST(Cp437, EveryByteHasItsOwnGlyphExceptTheBlanks)
{
    // The set drops duplicates: bytes 1 to 255 without the space are 254, so a size of 254 proves
    // that no two share a glyph. Byte 0 is left out because it maps to the same blank as the
    // space.
    std::set<char32_t> seen;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != ' ')
            seen.insert(cp437_to_unicode(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(seen.size(), 254u);
    EXPECT_EQ(seen.count(U' '), 0u);
    EXPECT_EQ(cp437_to_unicode(0x00), U' ');
}

TEST(Cp437, KnownGlyphs)
{
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {'A', U'A'},        {'~', U'~'},        {0x01, U'\u263A'},  {0x1A, U'\u2192'},
        {0x7F, U'\u2302'},  {0x80, U'\u00C7'},  {0xB3, U'\u2502'},  {0xBA, U'\u2551'},
        {0xBB, U'\u2557'},  {0xBC, U'\u255D'},  {0xC4, U'\u2500'},  {0xC8, U'\u255A'},
        {0xC9, U'\u2554'},  {0xCD, U'\u2550'},  {0xDB, U'\u2588'},  {0xE1, U'\u00DF'},
        {0xFE, U'\u25A0'},  {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Cp437, Utf8Encoding)
{
    struct Case {
        char32_t code_point;
        std::string bytes;
    };
    const Case cases[] = {
        {U'a', "a"},
        {U'\u00E9', "\xC3\xA9"},
        {U'\u2554', "\xE2\x95\x94"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        // The x already in the string shows that the bytes are added after the old text and do not
        // replace it.
        std::string out = "x";
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.bytes);
    }
}

}  // namespace
}  // namespace zuz::frontend
