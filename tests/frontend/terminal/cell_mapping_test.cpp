/*
 * Checks how PC screen cells are shown on terminals of differing ability. Attribute bytes become
 * colours, bold, blink or reverse according to the colour support, which environment values can
 * influence. Character bytes become Unicode, line-drawing or ASCII glyphs, and the locale decides
 * which set is used. For the 25-row screen, view_layout first chooses the fit and the first row
 * shown, and the two row functions then map rows in both directions by that choice.
 */
#include "frontend/terminal/cell_mapping.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zuz::frontend::terminal {
namespace {

using platform::Screen;

// These are terminal colour numbers, not PC ones: 0x17 has background 1, the PC's blue, which the
// terminal calls 4.
constexpr int blue = 4;
constexpr int white = 7;

struct StyleCase {
    std::uint8_t attribute;
    ColourSupport colours;
    CellStyle style;
};

// GoogleTest finds this by its name and signature to print a failing case. The cast keeps the
// attribute from being printed as a character.
void PrintTo(const StyleCase& c, std::ostream* out)
{
    *out << "attribute 0x" << std::hex << static_cast<int>(c.attribute);
}

class AttributeStyle : public testing::TestWithParam<StyleCase> {};

TEST_P(AttributeStyle, maps_the_pc_attribute)
{
    EXPECT_EQ(style_for_attribute(GetParam().attribute, GetParam().colours), GetParam().style);
}

// GoogleTest wants unique names made of letters, digits and underscores, so 0x1F at sixteen
// colours becomes attribute_1F_sixteen_colours.
std::string style_case_name(const testing::TestParamInfo<StyleCase>& info)
{
    // Indexed by the value of ColourSupport, so the names must stand in the order of its
    // enumerators.
    constexpr const char* colour_names[] = {"monochrome", "eight_colours", "sixteen_colours", "256_colours",
                                            "24_bit_colour"};
    constexpr const char* hex = "0123456789ABCDEF";
    const std::uint8_t a = info.param.attribute;
    return std::string("attribute_") + hex[a >> 4] + hex[a & 0x0F] + "_" +
           colour_names[static_cast<int>(info.param.colours)];
}

// A style lists foreground, background, bold, blink and reverse, with -1 for the terminal's own
// colour. In 0xCE the top bit of C is blink, which leaves background 4, red, or 1 on the terminal;
// E is bright brown, 3 + 8.
INSTANTIATE_TEST_SUITE_P(
    CellMapping, AttributeStyle,
    testing::Values(
        // The start attribute is the terminal's own colours.
        StyleCase{0x07, ColourSupport::sixteen, {}},
        StyleCase{0x07, ColourSupport::eight, {}},
        // Normal and bright colour of the installer.
        StyleCase{0x17, ColourSupport::sixteen, {white, blue, false, false, false}},
        StyleCase{0x17, ColourSupport::eight, {white, blue, false, false, false}},
        StyleCase{0x1F, ColourSupport::sixteen, {white + 8, blue, false, false, false}},
        StyleCase{0x1F, ColourSupport::eight, {white, blue, true, false, false}},
        // CGA order differs from the terminal's: red on cyan, brown on green.
        StyleCase{0x34, ColourSupport::sixteen, {1, 6, false, false, false}},
        StyleCase{0x26, ColourSupport::sixteen, {3, 2, false, false, false}},
        // Black on black is not the default colours; blink is bit 7.
        StyleCase{0x00, ColourSupport::eight, {0, 0, false, false, false}},
        StyleCase{0x87, ColourSupport::eight, {-1, -1, false, true, false}},
        StyleCase{0xCE, ColourSupport::sixteen, {3 + 8, 1, false, true, false}},
        // Monochrome: bold for bright, reverse for a light grey background.
        StyleCase{0x17, ColourSupport::none, {}},
        StyleCase{0x1F, ColourSupport::none, {-1, -1, true, false, false}},
        StyleCase{0x70, ColourSupport::none, {-1, -1, false, false, true}},
        // The PC's own colours: the start attribute is still the terminal's;
        // bright is a colour of its own, never bold; brown is #AA5500.
        StyleCase{0x07, ColourSupport::palette_256, {}},
        StyleCase{0x07, ColourSupport::direct, {}},
        StyleCase{0x17, ColourSupport::palette_256, {248, 19, false, false, false}},
        StyleCase{0x1F, ColourSupport::palette_256, {231, 19, false, false, false}},
        StyleCase{0x17, ColourSupport::direct, {0xAAAAAA, 0x0000AA, false, false, false}},
        StyleCase{0x1F, ColourSupport::direct, {0xFFFFFF, 0x0000AA, false, false, false}},
        StyleCase{0xE8, ColourSupport::direct, {0x555555, 0xAA5500, false, true, false}},
        StyleCase{0x00, ColourSupport::direct, {0x000000, 0x000000, false, false, false}}),
    style_case_name);

TEST(CellMapping, the_256_colour_palette_and_its_entries_nearest_the_pc_colours)
{
    struct Entry {
        int entry;
        std::uint32_t colour;
    };
    // Entries from 16 form a cube of 6 by 6 by 6 colours: 130 is 16 + 3*36 + 1*6 + 0, which gives
    // AF, 5F and 00. Greys start at 232 with 8 and rise by 10, so 248 is 8 + 160 = 0xA8.
    for (const Entry e : {Entry{16, 0x000000}, Entry{19, 0x0000AF}, Entry{130, 0xAF5F00}, Entry{231, 0xFFFFFF},
                          Entry{232, 0x080808}, Entry{248, 0xA8A8A8}, Entry{255, 0xEEEEEE}})
        EXPECT_EQ(palette_256_colour(e.entry), e.colour) << e.entry;

    // The greys are nearer than the cube for the two PC greys; the sixteen
    // entries differ, so that each can be set to its PC colour.
    const std::array<int, 16> nearest = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    // The index is the PC colour number: colour 6, brown #AA5500, is expected at entry 130, which
    // is #AF5F00.
    for (std::size_t i = 0; i < pc_palette.size(); ++i)
        EXPECT_EQ(palette_256_entry_of_pc_colour(static_cast<int>(i)), nearest[i]) << "PC colour " << i;
}

TEST(CellMapping, the_environment_asks_for_the_colours)
{
    struct Case {
        const char* no_color;
        const char* colorterm;
        ColourRequest request;
    };
    // A non-empty no_color wins over colorterm, while an empty one counts as unset. The value
    // "yes" names no known depth and leaves the choice automatic.
    for (const Case c : {Case{nullptr, nullptr, ColourRequest::automatic},
                         Case{nullptr, "truecolor", ColourRequest::direct},
                         Case{nullptr, "24bit", ColourRequest::direct},
                         Case{nullptr, "yes", ColourRequest::automatic},
                         Case{"", "truecolor", ColourRequest::direct},
                         Case{"1", "truecolor", ColourRequest::monochrome},
                         Case{"1", nullptr, ColourRequest::monochrome}})
        EXPECT_EQ(colour_request_of_environment(c.no_color, c.colorterm), c.request)
            << (c.no_color ? c.no_color : "unset") << " " << (c.colorterm ? c.colorterm : "unset");
}

TEST(CellMapping, box_characters_as_unicode_and_as_line_drawing)
{
    struct Case {
        std::uint8_t character;
        char32_t unicode;
        LineGlyph line;
    };
    // Line drawing has one set of lines, so the double corner 0xC9 and the single 0xDA both become
    // upper_left, while Unicode keeps them apart.
    const std::vector<Case> cases = {
        {0xC9, U'\u2554', LineGlyph::upper_left},  {0xBB, U'\u2557', LineGlyph::upper_right},
        {0xC8, U'\u255A', LineGlyph::lower_left},  {0xBC, U'\u255D', LineGlyph::lower_right},
        {0xCD, U'\u2550', LineGlyph::horizontal},  {0xBA, U'\u2551', LineGlyph::vertical},
        {0xDA, U'\u250C', LineGlyph::upper_left},  {0xC4, U'\u2500', LineGlyph::horizontal},
        {0xC3, U'\u251C', LineGlyph::tee_left},    {0xB9, U'\u2563', LineGlyph::tee_right},
        {0xCE, U'\u256C', LineGlyph::cross},       {0xB1, U'\u2592', LineGlyph::shade},
        {0xDB, U'\u2588', LineGlyph::block},       {0xE3, U'\u03C0', LineGlyph::pi},
        {0x9C, U'\u00A3', LineGlyph::sterling},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyph_for(c.character, GlyphSet::unicode).unicode, c.unicode) << int(c.character);
        EXPECT_EQ(glyph_for(c.character, GlyphSet::line_drawing).line, c.line) << int(c.character);
    }
}

TEST(CellMapping, other_characters_without_unicode)
{
    EXPECT_EQ(glyph_for('A', GlyphSet::line_drawing).ascii, 'A');
    EXPECT_EQ(glyph_for('A', GlyphSet::line_drawing).line, LineGlyph::none);
    // A zero byte shows as a space, and a character with neither an ASCII nor a line-drawing form
    // becomes a question mark.
    EXPECT_EQ(glyph_for(0x00, GlyphSet::line_drawing).ascii, ' ');
    EXPECT_EQ(glyph_for(0x82, GlyphSet::line_drawing).ascii, '?');  // é
    EXPECT_EQ(glyph_for(0x82, GlyphSet::line_drawing).line, LineGlyph::none);
    EXPECT_EQ(glyph_for(0x00, GlyphSet::unicode).unicode, U' ');
}

// Row 24 set to text (or not) and the cursor row, for the 24-row layout.
Screen screen_with(bool row_24_text, int cursor_row)
{
    Screen screen;
    // The clear fills the rows with this attribute, so without text row 24 is coloured but blank,
    // and the layout may still leave it out.
    screen.set_attribute(0x17);
    screen.clear();
    if (row_24_text) {
        screen.move_cursor(30, 24);
        screen.write("text");
    }
    screen.move_cursor(1, cursor_row);
    return screen;
}

TEST(CellMapping, the_locale_named_first_decides_the_glyphs)
{
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        GlyphSet expected;
    };
    // The first value that is set and not empty decides alone, read in the order LC_ALL, LC_CTYPE,
    // LANG. The part after the dot must be UTF-8 in any case, with or without the hyphen, and an @
    // modifier is ignored.
    const Case cases[] = {
        {"C.UTF-8", nullptr, nullptr, GlyphSet::unicode},
        {nullptr, nullptr, "en_GB.utf8", GlyphSet::unicode},
        {nullptr, "de_DE.UTF-8@euro", nullptr, GlyphSet::unicode},
        {"", "", "fr_FR.Utf8", GlyphSet::unicode},
        {"C", nullptr, "en_GB.UTF-8", GlyphSet::line_drawing},  // LC_ALL wins
        {nullptr, "POSIX", "en_GB.UTF-8", GlyphSet::line_drawing},
        {nullptr, nullptr, "en_US.ISO-8859-1", GlyphSet::line_drawing},
        {nullptr, nullptr, "en_US", GlyphSet::line_drawing},
        {nullptr, nullptr, "en_US.UTF-16", GlyphSet::line_drawing},
        {nullptr, nullptr, nullptr, GlyphSet::line_drawing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyph_set_of_locale(c.lc_all, c.lc_ctype, c.lang), c.expected)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
}

TEST(CellMapping, layout_by_terminal_size)
{
    struct Case {
        int columns;
        int rows;
        bool row_24_text;
        int cursor_row;
        ViewLayout layout;
    };
    using Fit = ViewLayout::Fit;
    // A terminal of 24 rows must drop one screen row. That is row 24 if it is blank and without
    // the cursor, so the view starts at row 1; otherwise row 1 goes and the view starts at row 2.
    // Below 80 columns or 24 rows nothing fits.
    const std::vector<Case> cases = {
        {80, 25, true, 25, {Fit::full, 1}},
        {132, 50, false, 1, {Fit::full, 1}},
        {80, 24, false, 25, {Fit::short_by_one, 1}},
        {80, 24, true, 25, {Fit::short_by_one, 2}},
        {80, 24, false, 24, {Fit::short_by_one, 2}},
        {100, 24, false, 3, {Fit::short_by_one, 1}},
        {79, 25, false, 1, {Fit::too_small, 1}},
        {80, 23, false, 1, {Fit::too_small, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view_layout(screen_with(c.row_24_text, c.cursor_row), c.columns, c.rows), c.layout)
            << c.columns << "x" << c.rows << " text " << c.row_24_text << " cursor " << c.cursor_row;
    }
}

TEST(CellMapping, a_24_row_terminal_shows_the_status_line_last)
{
    using Fit = ViewLayout::Fit;
    // Rows 1 to 23 keep their places, row 24 is left out, which is told as 0, and row 25 takes the
    // last line.
    const ViewLayout top{Fit::short_by_one, 1};
    EXPECT_EQ(terminal_row_for(top, 1), 1);
    EXPECT_EQ(terminal_row_for(top, 23), 23);
    EXPECT_EQ(terminal_row_for(top, 24), 0);
    EXPECT_EQ(terminal_row_for(top, 25), 24);
    EXPECT_EQ(screen_row_for(top, 24), 25);
    EXPECT_EQ(screen_row_for(top, 23), 23);

    const ViewLayout lower{Fit::short_by_one, 2};
    EXPECT_EQ(terminal_row_for(lower, 1), 0);
    EXPECT_EQ(terminal_row_for(lower, 2), 1);
    EXPECT_EQ(terminal_row_for(lower, 24), 23);
    EXPECT_EQ(terminal_row_for(lower, 25), 24);
    EXPECT_EQ(screen_row_for(lower, 1), 2);
    EXPECT_EQ(screen_row_for(lower, 24), 25);

    const ViewLayout full{Fit::full, 1};
    EXPECT_EQ(terminal_row_for(full, 24), 24);
    // Row 26 lies beyond the screen, so it maps to 0 as well.
    EXPECT_EQ(screen_row_for(full, 26), 0);
    EXPECT_EQ(terminal_row_for(ViewLayout{}, 1), 0);
}

}  // namespace
}  // namespace zuz::frontend::terminal
