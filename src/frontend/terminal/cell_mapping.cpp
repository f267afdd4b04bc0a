/*
 * Translates PC attributes and characters into terminal styles and glyphs, and screen rows into
 * terminal rows and back. The functions keep no state: the result follows from the arguments and
 * from constant tables, one of which, the nearest palette entries, is computed by the compiler.
 * The caller first settles the colour support, the glyph set and a ViewLayout, then passes them in
 * for each cell or row. A layout depends on the screen's text and cursor as well as on the
 * terminal's size, so it has to be worked out again when the screen changes.
 */
#include "frontend/terminal/cell_mapping.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "frontend/launcher/cp437.h"

namespace zuz::frontend::terminal {

namespace {

// CGA colour index to the terminal's colour number.
constexpr std::array<int, 8> terminal_colours = {0, 4, 2, 6, 1, 5, 3, 7};
// A CGA index, to be compared with an attribute's background before terminal_colours is applied.
constexpr int light_grey = 7;

struct LineCharacter {
    std::uint8_t character;
    LineGlyph line;
};

// Double and mixed lines have no line drawing form of their own; they are
// drawn single.
constexpr std::array<LineCharacter, 61> line_characters = {{
    {0xB3, LineGlyph::vertical},      {0xBA, LineGlyph::vertical},
    {0xC4, LineGlyph::horizontal},    {0xCD, LineGlyph::horizontal},
    {0xDA, LineGlyph::upper_left},    {0xC9, LineGlyph::upper_left},
    {0xD5, LineGlyph::upper_left},    {0xD6, LineGlyph::upper_left},
    {0xBF, LineGlyph::upper_right},   {0xBB, LineGlyph::upper_right},
    {0xB7, LineGlyph::upper_right},   {0xB8, LineGlyph::upper_right},
    {0xC0, LineGlyph::lower_left},    {0xC8, LineGlyph::lower_left},
    {0xD3, LineGlyph::lower_left},    {0xD4, LineGlyph::lower_left},
    {0xD9, LineGlyph::lower_right},   {0xBC, LineGlyph::lower_right},
    {0xBD, LineGlyph::lower_right},   {0xBE, LineGlyph::lower_right},
    {0xC3, LineGlyph::tee_left},      {0xCC, LineGlyph::tee_left},
    {0xC6, LineGlyph::tee_left},      {0xC7, LineGlyph::tee_left},
    {0xB4, LineGlyph::tee_right},     {0xB9, LineGlyph::tee_right},
    {0xB5, LineGlyph::tee_right},     {0xB6, LineGlyph::tee_right},
    {0xC2, LineGlyph::tee_top},       {0xCB, LineGlyph::tee_top},
    {0xD1, LineGlyph::tee_top},       {0xD2, LineGlyph::tee_top},
    {0xC1, LineGlyph::tee_bottom},    {0xCA, LineGlyph::tee_bottom},
    {0xCF, LineGlyph::tee_bottom},    {0xD0, LineGlyph::tee_bottom},
    {0xC5, LineGlyph::cross},         {0xCE, LineGlyph::cross},
    {0xD7, LineGlyph::cross},         {0xD8, LineGlyph::cross},
    {0xB0, LineGlyph::shade},         {0xB1, LineGlyph::shade},
    {0xB2, LineGlyph::shade},         {0xDB, LineGlyph::block},
    {0xDC, LineGlyph::block},         {0xDD, LineGlyph::block},
    {0xDE, LineGlyph::block},         {0xDF, LineGlyph::block},
    {0x07, LineGlyph::bullet},        {0xF9, LineGlyph::bullet},
    {0xFA, LineGlyph::bullet},        {0xF8, LineGlyph::degree},
    {0xF1, LineGlyph::plus_minus},    {0x04, LineGlyph::diamond},
    {0x1B, LineGlyph::arrow_left},    {0x1A, LineGlyph::arrow_right},
    {0x18, LineGlyph::arrow_up},      {0x19, LineGlyph::arrow_down},
    {0xF3, LineGlyph::less_equal},    {0xF2, LineGlyph::greater_equal},
    {0xE3, LineGlyph::pi},
}};

// The array's size is fixed, so a missing entry would not fail to compile by itself: it would be
// zero-filled, with LineGlyph::none, and claim character 0x00.
static_assert(std::none_of(line_characters.begin(), line_characters.end(),
                           [](const LineCharacter& c) { return c.line == LineGlyph::none; }),
              "every entry of the table is filled in");

// The six levels of each primary in the 256 colour cube.
constexpr std::array<std::uint32_t, 6> cube_levels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
constexpr int first_cube_entry = 16;
constexpr int first_grey_entry = 232;

// Sums the squared differences of red, green and blue: 0xAA0000 and 0xAF0000 differ by 5 in red,
// which gives 25. The signed casts let a difference be negative before it is squared.
constexpr int squared_distance(std::uint32_t a, std::uint32_t b)
{
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += difference * difference;
    }
    return sum;
}

// Space, 0x00 and 0xFF count as blank. Attributes are not looked at, so a coloured bar of spaces
// is not text.
bool row_holds_text(const platform::Screen& screen, int row)
{
    for (int column = 1; column <= platform::Screen::columns; ++column) {
        const std::uint8_t character = screen.cell(column, row).character;
        if (character != ' ' && character != 0x00 && character != 0xFF)
            return true;
    }
    return false;
}

// `entry` must be 16 to 255; a smaller one can index outside cube_levels. Greys rise in steps of
// 10 from 8, so 232 is 0x080808 and 255 is 0xEEEEEE. In the cube, red counts 36, green 6 and blue
// 1: entry 124 is 108 places in, which is red 3, green 0, blue 0, or 0xAF0000.
constexpr std::uint32_t cube_or_grey_colour(int entry)
{
    if (entry >= first_grey_entry) {
        const auto level = static_cast<std::uint32_t>(8 + 10 * (entry - first_grey_entry));
        return level << 16 | level << 8 | level;
    }
    const int cube = entry - first_cube_entry;
    return cube_levels[static_cast<std::size_t>(cube / 36)] << 16
        | cube_levels[static_cast<std::size_t>(cube / 6 % 6)] << 8 | cube_levels[static_cast<std::size_t>(cube % 6)];
}

// Tries cube and greys alike and keeps the lower entry on a tie. For 0xAAAAAA the cube's best is
// 0xAFAFAF at distance 75, but grey 248, 0xA8A8A8, is only 12 away and wins.
constexpr int nearest_cube_or_grey_entry(std::uint32_t colour)
{
    int best = first_cube_entry;
    for (int entry = first_cube_entry; entry < 256; ++entry) {
        if (squared_distance(cube_or_grey_colour(entry), colour) < squared_distance(cube_or_grey_colour(best), colour))
            best = entry;
    }
    return best;
}

// The entries nearest to the PC's colours, worked out once, when compiled.
constexpr std::array<int, 16> pc_colour_entries = [] {
    std::array<int, 16> entries{};
    for (std::size_t colour = 0; colour < entries.size(); ++colour)
        entries[colour] = nearest_cube_or_grey_entry(pc_palette[colour]);
    return entries;
}();

}  // namespace

// NO_COLOR is tested first and so wins over COLORTERM. The COLORTERM values are matched exactly,
// case included.
ColourRequest colour_request_of_environment(const char* no_color, const char* colorterm)
{
    if (no_color != nullptr && no_color[0] != '\0')
        return ColourRequest::monochrome;
    if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourRequest::direct;
    return ColourRequest::automatic;
}

std::uint32_t palette_256_colour(int entry) { return cube_or_grey_colour(entry); }

// `pc_colour` must be 0 to 15; the index is not checked.
int palette_256_entry_of_pc_colour(int pc_colour) { return pc_colour_entries[static_cast<std::size_t>(pc_colour)]; }

// Attribute 0x1F is bright white on blue. With sixteen colours it becomes foreground 15 on
// background 4, with eight foreground 7 in bold on background 4, and without colour just bold.
CellStyle style_for_attribute(std::uint8_t attribute, ColourSupport colours)
{
    const int foreground = attribute & 0x0F;
    // Three bits only: the fourth bit of this nibble is blink and must not reach the colour
    // tables.
    const int background = (attribute >> 4) & 0x07;
    const bool bright = foreground >= 8;
    CellStyle style;
    style.blink = (attribute & 0x80) != 0;
    if (colours == ColourSupport::none) {
        style.bold = bright;
        style.reverse = background == light_grey;
        return style;
    }
    // Blink is masked out of the comparison, so 0x87 also keeps the default colours and just
    // blinks. This has to come before the colour branches, which would give 0x07 fixed colours.
    if ((attribute & 0x7F) == 0x07)
        return style;
    if (colours == ColourSupport::palette_256 || colours == ColourSupport::direct) {
        const auto to_terminal = [colours](int pc_colour) {
            const std::uint32_t rgb = pc_palette[static_cast<std::size_t>(pc_colour)];
            return colours == ColourSupport::direct ? static_cast<int>(rgb) : palette_256_entry_of_pc_colour(pc_colour);
        };
        style.foreground = to_terminal(foreground);
        style.background = to_terminal(background);
        return style;
    }
    // The tables swap red and blue: CGA 1, blue, is terminal colour 4, and CGA 4, red, is 1.
    style.background = terminal_colours[background];
    style.foreground = terminal_colours[foreground & 0x07];
    if (bright) {
        if (colours == ColourSupport::sixteen)
            style.foreground += 8;
        else
            style.bold = true;
    }
    return style;
}

// With the line drawing set, a character outside ASCII and the table, such as 0x81, ends as '?'.
// Callers have to look at `line` first, since `ascii` stays a space when a line glyph is set.
Glyph glyph_for(std::uint8_t character, GlyphSet glyphs)
{
    Glyph glyph;
    if (glyphs == GlyphSet::unicode) {
        glyph.unicode = cp437_to_unicode(character);
        return glyph;
    }
    if (character >= 0x20 && character <= 0x7E) {
        glyph.ascii = static_cast<char>(character);
        return glyph;
    }
    if (character == 0x00 || character == 0xFF) {
        glyph.ascii = ' ';
        return glyph;
    }
    if (character == 0x9C) {
        glyph.line = LineGlyph::sterling;
        return glyph;
    }
    const auto found = std::find_if(line_characters.begin(), line_characters.end(),
                                    [&](const LineCharacter& c) { return c.character == character; });
    if (found != line_characters.end())
        glyph.line = found->line;
    else
        glyph.ascii = '?';
    return glyph;
}

GlyphSet glyph_set_of_locale(const char* lc_all, const char* lc_ctype, const char* lang)
{
    const char* name = "";
    // The first name that is not empty decides alone, even without a codeset: LC_ALL "C" gives
    // line drawing although LANG may say "en_US.UTF-8".
    for (const char* candidate : {lc_all, lc_ctype, lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            name = candidate;
            break;
        }
    }
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr)
        return GlyphSet::line_drawing;
    // The codeset runs to the modifier; case and dashes do not count.
    std::string codeset;
    // "de_DE.UTF-8@euro" yields "utf8", the same as "de_DE.utf8".
    for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p) {
        if (*p != '-' && *p != '_')
            codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    return codeset == "utf8" ? GlyphSet::unicode : GlyphSet::line_drawing;
}

// Anything below 80 columns or 24 rows leaves the default, too_small. A terminal larger than the
// screen still counts as full.
ViewLayout view_layout(const platform::Screen& screen, int terminal_columns, int terminal_rows)
{
    ViewLayout layout;
    if (terminal_columns < minimum_terminal_columns || terminal_rows < minimum_terminal_rows)
        return layout;
    if (terminal_rows >= platform::Screen::rows) {
        layout.fit = ViewLayout::Fit::full;
        return layout;
    }
    layout.fit = ViewLayout::Fit::short_by_one;
    // Row 24 is the one given up by default. Once it holds text or the cursor, row 1 is hidden in
    // its place, whatever row 1 contains.
    const int hidden_candidate = platform::Screen::rows - 1;
    if (row_holds_text(screen, hidden_candidate) || screen.cursor_row() == hidden_candidate)
        layout.first_row = 2;
    return layout;
}

int terminal_row_for(const ViewLayout& layout, int screen_row)
{
    switch (layout.fit) {
    case ViewLayout::Fit::full:
        return screen_row;
    case ViewLayout::Fit::short_by_one:
        // The last screen row has to be handled before the range test, which would reject it.
        if (screen_row == platform::Screen::rows)
            return minimum_terminal_rows;
        // The 23 terminal rows above the status line show first_row onwards. With first_row 2,
        // screen row 1 gives 0, row 2 gives 1 and row 24 gives 23.
        if (screen_row < layout.first_row || screen_row >= layout.first_row + minimum_terminal_rows - 1)
            return 0;
        return screen_row - layout.first_row + 1;
    case ViewLayout::Fit::too_small:
        break;
    }
    return 0;
}

// The inverse of terminal_row_for, for terminal rows from 1. With a short layout and first_row 2,
// terminal row 23 shows screen row 24 and terminal row 24 shows row 25; rows beyond the view give
// 0.
int screen_row_for(const ViewLayout& layout, int terminal_row)
{
    switch (layout.fit) {
    case ViewLayout::Fit::full:
        return terminal_row <= platform::Screen::rows ? terminal_row : 0;
    case ViewLayout::Fit::short_by_one:
        if (terminal_row == minimum_terminal_rows)
            return platform::Screen::rows;
        return terminal_row < minimum_terminal_rows ? terminal_row + layout.first_row - 1 : 0;
    case ViewLayout::Fit::too_small:
        break;
    }
    return 0;
}

}  // namespace zuz::frontend::terminal
