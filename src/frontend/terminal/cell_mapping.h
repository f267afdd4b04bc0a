// How a cell of the PC screen looks on a terminal, and which part of the
// 80x25 screen a terminal of a given size shows.
//
// Attributes: the low nibble is the foreground (CGA order: 0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, +8 bright), bits
// 4 to 6 the background, bit 7 blink. Attribute 0x07, the screen a program
// starts on, is shown in the terminal's own default colours. Where the
// terminal has 256 colours or takes 24-bit colour, the other attributes are
// shown in the PC's own sixteen colours (pc_palette): as 24-bit colour, or
// as the nearest of the 256 colour cube and grey ramp. Elsewhere they are
// the terminal's own eight or sixteen colours: a bright foreground uses the
// terminal's bright colours where it has 16, bold otherwise. Without colour,
// bold marks the bright colours and reverse video a light grey background.
//
// Characters: code page 437 as Unicode in a UTF-8 locale; elsewhere ASCII as
// itself, the box and block characters as the terminal's line drawing set,
// anything else as '?'.
//
// Nothing here talks to a terminal; the display turns these into calls.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/screen.h"

namespace zuz::frontend::terminal {

enum class ColourSupport { none, eight, sixteen, palette_256, direct };

// What the environment asks of the colours: the description's own (automatic),
// 24-bit colour on any terminal with colour (direct), or none.
enum class ColourRequest { automatic, direct, monochrome };

// NO_COLOR set and not empty asks for none; COLORTERM "truecolor" or
// "24bit" says that the terminal takes 24-bit colour. nullptr: unset.
ColourRequest colour_request_of_environment(const char* no_color, const char* colorterm);

// The PC's text colours as 0xRRGGBB, in attribute order.
inline constexpr std::array<std::uint32_t, 16> pc_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The colour of a 256 colour terminal's palette entry 16 to 255 (the 6x6x6
// cube, then the 24 greys), and the entry of that range nearest to the PC's
// colour 0 to 15 (from a table made when compiled). Entries 0 to 15 are
// left out: each terminal has its own.
std::uint32_t palette_256_colour(int entry);
int palette_256_entry_of_pc_colour(int pc_colour);

// Colour numbers as terminals number them: with eight or sixteen colours
// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white,
// 8 to 15 bright; with 256 colours a palette entry; with 24-bit colour
// 0xRRGGBB. default_colour is the terminal's own foreground or background.
inline constexpr int default_colour = -1;

struct CellStyle {
    int foreground = default_colour;
    int background = default_colour;
    bool bold = false;
    bool blink = false;
    bool reverse = false;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

CellStyle style_for_attribute(std::uint8_t attribute, ColourSupport colours);

enum class GlyphSet { unicode, line_drawing };

// The terminal's line drawing characters (the names follow terminfo's
// alternate character set).
enum class LineGlyph {
    none,
    horizontal,
    vertical,
    upper_left,
    upper_right,
    lower_left,
    lower_right,
    tee_left,   // ├: a vertical line with a branch to the right
    tee_right,  // ┤
    tee_top,    // ┬
    tee_bottom, // ┴
    cross,
    shade,
    block,
    bullet,
    degree,
    plus_minus,
    diamond,
    arrow_left,
    arrow_right,
    arrow_up,
    arrow_down,
    less_equal,
    greater_equal,
    pi,
    sterling,
};

// What to send for one character byte: with the line drawing set, either a
// LineGlyph or the ASCII character in `ascii`; with Unicode, `unicode`.
struct Glyph {
    char32_t unicode = U' ';
    LineGlyph line = LineGlyph::none;
    char ascii = ' ';
};

Glyph glyph_for(std::uint8_t character, GlyphSet glyphs);

// The glyph set of the locale that the environment names (LC_ALL, else
// LC_CTYPE, else LANG; nullptr or empty where unset): Unicode where the
// name's codeset is UTF-8 ("C.UTF-8", "de_DE.utf8@euro"). The terminal
// follows the name whether or not the locale is installed here.
GlyphSet glyph_set_of_locale(const char* lc_all, const char* lc_ctype, const char* lang);

// Which screen rows a terminal shows, and where.
//   full:         rows 1 to 25 on terminal rows 1 to 25.
//   short_by_one: a 24-row terminal. Its last row shows row 25, the status
//                 line; the rows above show rows 1 to 23, or rows 2 to 24
//                 while row 24 holds text or the cursor.
//   too_small:    nothing of the screen; a notice instead.
struct ViewLayout {
    enum class Fit { full, short_by_one, too_small };
    Fit fit = Fit::too_small;
    int first_row = 1;  // the screen row on terminal row 1 (short_by_one)

    friend bool operator==(const ViewLayout&, const ViewLayout&) = default;
};

inline constexpr int minimum_terminal_columns = platform::Screen::columns;
inline constexpr int minimum_terminal_rows = platform::Screen::rows - 1;

ViewLayout view_layout(const platform::Screen& screen, int terminal_columns, int terminal_rows);

// The terminal row (from 1) that shows a screen row, 0 when it is not shown.
int terminal_row_for(const ViewLayout& layout, int screen_row);
// The screen row (from 1) shown on a terminal row, 0 when it shows none.
int screen_row_for(const ViewLayout& layout, int terminal_row);

}  // namespace zuz::frontend::terminal
