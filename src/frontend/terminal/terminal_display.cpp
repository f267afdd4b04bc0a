#include "frontend/terminal/terminal_display.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "frontend/launcher/cp437.h"
#include "frontend/terminal/cursor_address.h"
#include "frontend/terminal/shown_cells.h"
#include "frontend/terminal/size_notice.h"
#include "frontend/terminal/terminfo.h"

namespace zuz::frontend::terminal {

namespace {

using platform::Cell;
using platform::Screen;

// A line glyph's letter in the terminal's alternate character set, and the
// ASCII character that stands for it where the terminal has no such glyph.
struct AcsLetter {
    char letter;
    char fallback;
};

// The letters are the VT100 names that acsc uses as keys, not the bytes to send; prepare_glyphs
// looks those up. With no default label in the switch, a compiler can warn when a new LineGlyph
// has no case.
AcsLetter acs_letter(LineGlyph line)
{
    switch (line) {
    case LineGlyph::horizontal: return {'q', '-'};
    case LineGlyph::vertical: return {'x', '|'};
    case LineGlyph::upper_left: return {'l', '+'};
    case LineGlyph::upper_right: return {'k', '+'};
    case LineGlyph::lower_left: return {'m', '+'};
    case LineGlyph::lower_right: return {'j', '+'};
    case LineGlyph::tee_left: return {'t', '+'};
    case LineGlyph::tee_right: return {'u', '+'};
    case LineGlyph::tee_top: return {'w', '+'};
    case LineGlyph::tee_bottom: return {'v', '+'};
    case LineGlyph::cross: return {'n', '+'};
    case LineGlyph::shade: return {'a', ':'};
    case LineGlyph::block: return {'0', '#'};
    case LineGlyph::bullet: return {'~', 'o'};
    case LineGlyph::degree: return {'f', '\''};
    case LineGlyph::plus_minus: return {'g', '#'};
    case LineGlyph::diamond: return {'`', '+'};
    case LineGlyph::arrow_left: return {',', '<'};
    case LineGlyph::arrow_right: return {'+', '>'};
    case LineGlyph::arrow_up: return {'-', '^'};
    case LineGlyph::arrow_down: return {'.', 'v'};
    case LineGlyph::less_equal: return {'y', '<'};
    case LineGlyph::greater_equal: return {'z', '>'};
    case LineGlyph::pi: return {'{', '*'};
    case LineGlyph::sterling: return {'}', 'f'};
    case LineGlyph::none: break;
    }
    return {' ', ' '};
}

// The bytes one character byte is sent as.
struct GlyphBytes {
    // Four bytes hold the longest UTF-8 form of one code point.
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
    bool line_drawing = false;  // a letter of the alternate character set
};

// Where the terminal's cursor stands after what was sent; row 0: unknown.
struct Position {
    int row = 0;
    int column = 0;
};

// Compared with the previous one in present() to tell whether the cursor changed. A hidden cursor
// is kept as row 0 and column 0, so that two hidden ones compare equal.
struct ShownCursor {
    int row = 0;  // terminal row; 0: hidden
    int column = 0;

    friend bool operator==(const ShownCursor&, const ShownCursor&) = default;
};

// The capabilities the display speaks, read once.
struct Capabilities {
    std::string enter_full_screen;  // smcup
    std::string leave_full_screen;  // rmcup
    std::string keypad_on;          // smkx
    std::string keypad_off;         // rmkx
    std::string cursor_hidden;      // civis
    std::string cursor_shown;       // cnorm
    std::string clear_screen;       // clear
    std::string clear_to_line_end;  // el
    std::string bell;               // bel
    std::string attributes_off;     // sgr0
    std::string set_attributes;     // sgr
    std::string bold;
    std::string blink;
    std::string reverse;            // rev
    std::string line_drawing_on;    // smacs
    std::string line_drawing_off;   // rmacs
    std::string enable_line_drawing;  // enacs
    std::string cursor_address;     // cup
    std::string foreground;         // setaf
    std::string background;         // setab
    std::string default_colours;    // op
    std::string define_colour;      // initc
    std::string original_colours;   // oc
    bool can_change_colours = false; // ccc
    // Clearing fills with the current background colour instead of the terminal's default one.
    bool back_colour_erase = false; // bce
    // Auto margins without the glitch that defers the wrap: writing the
    // last cell of the last row scrolls the screen.
    bool bottom_right_scrolls = false;
};

Capabilities read_capabilities(const TerminalDescription& description)
{
    Capabilities c;
    c.enter_full_screen = description.text("smcup");
    c.leave_full_screen = description.text("rmcup");
    c.keypad_on = description.text("smkx");
    c.keypad_off = description.text("rmkx");
    c.cursor_hidden = description.text("civis");
    c.cursor_shown = description.text("cnorm");
    c.clear_screen = description.text("clear");
    c.clear_to_line_end = description.text("el");
    c.bell = description.text("bel");
    c.attributes_off = description.text("sgr0");
    c.set_attributes = description.text("sgr");
    c.bold = description.text("bold");
    c.blink = description.text("blink");
    c.reverse = description.text("rev");
    c.line_drawing_on = description.text("smacs");
    c.line_drawing_off = description.text("rmacs");
    c.enable_line_drawing = description.text("enacs");
    c.cursor_address = description.text("cup");
    c.foreground = description.text("setaf");
    c.background = description.text("setab");
    c.default_colours = description.text("op");
    c.define_colour = description.text("initc");
    c.original_colours = description.text("oc");
    c.can_change_colours = description.flag("ccc");
    c.back_colour_erase = description.flag("bce");
    c.bottom_right_scrolls = description.flag("am") && !description.flag("xenl");
    return c;
}

bool looks_plain(const CellStyle& style) { return style == CellStyle{}; }

}  // namespace

struct TerminalDisplay::State {
    std::unique_ptr<TerminalDescription> description;
    Capabilities caps;
    int output_fd = -1;
    int input_fd = -1;
    bool open = true;
    bool taken_over = false;
    bool have_modes = false;
    termios saved_modes{};
    ColourSupport colours = ColourSupport::none;
    GlyphSet glyphs = GlyphSet::line_drawing;
    std::array<GlyphBytes, 256> glyph_bytes{};
    std::array<std::optional<CellStyle>, 256> styles{};
    // 24-bit colour through the description's setaf and setab, rather than
    // in the sequences that terminals taking 24-bit colour read.
    bool direct_in_description = false;
    // With 256 colours, where the terminal can redefine its palette, the
    // entry nearest to each PC colour is set to that very colour while the
    // display has the terminal; pc_colour_of_entry holds it (-1: none).
    bool redefines_palette = false;
    std::array<int, 256> pc_colour_of_entry{};
    std::array<bool, 256> entry_defined{};
    bool palette_changed = false;
    // sgr's answers by bold, blink, reverse and line drawing; setaf's and
    // setab's by colour.
    std::array<std::optional<std::string>, 16> attribute_sequences{};
    std::map<int, std::string> foreground_sequences;
    std::map<int, std::string> background_sequences;
    int columns = 80;
    int rows = 24;
    // The style the terminal draws in; unknown after a take-over.
    CellStyle pen;
    bool pen_line_drawing = false;
    bool pen_known = false;
    Position at;
    // Moving the cursor costs about as much as sending five cells.
    ShownCells shown{5};
    ShownCursor cursor;
    int cursor_visibility = -1;
    bool needs_clear = true;
    bool notice_shown = false;
    std::string out;
    // cup read once, where its template is of the plain kind.
    std::optional<CursorAddress> cursor_motion;

    void prepare_glyphs();
    const CellStyle& style_for(std::uint8_t attribute);
    bool clears_to(std::uint8_t attribute);
    Cell blank_for(const Screen& screen, const ViewLayout& layout);
    const std::string& attribute_sequence(const CellStyle& style, bool line_drawing);
    const std::string& colour_sequence(int colour, bool background);
    void define_entry(int entry);
    void set_pen(const CellStyle& style, bool line_drawing);
    void set_colours(const CellStyle& style);
    void reset_pen();
    void move_to(int row, int column);
    void advance(int row, int column);
    void put(int row, int column, const Cell& cell);
    void draw_run(int row, int column, std::span<const Cell> cells);
    void clear(Cell blank);
    void draw_notice();
    void show_cursor(int visibility);
    void enter();
    void leave();
    void flush();
};

// Works out once what each of the 256 characters is sent as, so that put() only copies bytes. The
// description, the capabilities and the glyph set must be in place before it runs.
void TerminalDisplay::State::prepare_glyphs()
{
    // acsc pairs a letter of the line drawing set with what the terminal
    // shows it by.
    std::array<char, 128> acs{};
    // Without smacs or sgr there is no way to switch to the alternate character set. The table
    // then stays empty and line glyphs take their ASCII fallback.
    if (!caps.line_drawing_on.empty() || !caps.set_attributes.empty()) {
        const std::string pairs = description->text("acsc");
        // The string is read in pairs: "qqxx" maps q to q and x to x. An odd letter at the end is
        // ignored, and the mask keeps the index inside the 128 entries.
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
            acs[static_cast<unsigned char>(pairs[i]) & 0x7F] = pairs[i + 1];
    }
    for (int character = 0; character < 256; ++character) {
        const Glyph glyph = glyph_for(static_cast<std::uint8_t>(character), glyphs);
        GlyphBytes& bytes = glyph_bytes[static_cast<std::size_t>(character)];
        std::string text;
        if (glyphs == GlyphSet::unicode) {
            append_utf8(text, glyph.unicode);
        } else if (glyph.line != LineGlyph::none) {
            const AcsLetter letter = acs_letter(glyph.line);
            const char shown = acs[static_cast<unsigned char>(letter.letter)];
            // A zero entry means that acsc did not list the letter. Only a listed one is marked as
            // line drawing, since the fallback must be sent in the normal character set.
            bytes.line_drawing = shown != '\0';
            text = bytes.line_drawing ? shown : letter.fallback;
        } else {
            text = glyph.ascii;
        }
        bytes.length = static_cast<std::uint8_t>(std::min(text.size(), bytes.bytes.size()));
        std::copy_n(text.begin(), bytes.length, bytes.bytes.begin());
    }
}

const CellStyle& TerminalDisplay::State::style_for(std::uint8_t attribute)
{
    std::optional<CellStyle>& style = styles[attribute];
    if (!style)
        style = style_for_attribute(attribute, colours);
    return *style;
}

// Whether a cleared cell looks like a blank of this attribute: bold and
// blink do not show on a blank, a background does only where the terminal
// clears in the colour it draws in.
bool TerminalDisplay::State::clears_to(std::uint8_t attribute)
{
    const CellStyle& style = style_for(attribute);
    // Reverse is refused outright, because it would show on a drawn blank but is not counted on to
    // show on a cleared cell.
    return !style.reverse && (style.background == default_colour || caps.back_colour_erase);
}

// The blank a repaint clears to: the most common blank cell, where the view
// fills the terminal (beyond it the terminal keeps its default colours).
Cell TerminalDisplay::State::blank_for(const Screen& screen, const ViewLayout& layout)
{
    const Cell plain{' ', 0x07};
    const int view_rows = layout.fit == ViewLayout::Fit::full ? Screen::rows : minimum_terminal_rows;
    // Clearing affects the whole terminal, so a coloured blank would also paint the margins around
    // a smaller view.
    if (columns != Screen::columns || rows != view_rows)
        return plain;
    std::array<int, 256> counts{};
    for (int row = 1; row <= Screen::rows; ++row) {
        for (const Cell& cell : screen.row_cells(row)) {
            if (cell.character == ' ')
                ++counts[cell.attribute];
        }
    }
    // The count must be strictly higher to replace the best so far, so a tie keeps 0x07, or else
    // the lower attribute. With 1500 blanks of 0x17 and 200 of 0x07, 0x17 wins if clears_to
    // accepts it; otherwise 0x07 stays.
    int best = 0x07;
    for (int attribute = 0; attribute < 256; ++attribute) {
        if (counts[static_cast<std::size_t>(attribute)] > counts[static_cast<std::size_t>(best)]
            && clears_to(static_cast<std::uint8_t>(attribute)))
            best = attribute;
    }
    return {' ', static_cast<std::uint8_t>(best)};
}

const std::string& TerminalDisplay::State::attribute_sequence(const CellStyle& style, bool line_drawing)
{
    // One bit for each property makes the index: bold and reverse give 1 | 4 = 5, and line drawing
    // added to them gives 13. The optional keeps a computed answer apart from one not yet asked
    // for, even when the answer is empty.
    const std::size_t key =
        (style.bold ? 1u : 0u) | (style.blink ? 2u : 0u) | (style.reverse ? 4u : 0u) | (line_drawing ? 8u : 0u);
    std::optional<std::string>& sequence = attribute_sequences[key];
    if (!sequence) {
        if (!caps.set_attributes.empty()) {
            // standout, underline, reverse, blink, dim, bold, blank, protect,
            // alternate character set
            sequence = description->with_parameters(caps.set_attributes, 0, 0, style.reverse, style.blink, 0,
                                                    style.bold, 0, 0, line_drawing);
        } else {
            // Starting from sgr0 makes the result independent of the attributes set before, as it
            // is with sgr. Without that, an attribute could be added but not taken away.
            sequence = caps.attributes_off;
            if (style.bold)
                *sequence += caps.bold;
            if (style.blink)
                *sequence += caps.blink;
            if (style.reverse)
                *sequence += caps.reverse;
            if (line_drawing)
                *sequence += caps.line_drawing_on;
        }
    }
    return *sequence;
}

const std::string& TerminalDisplay::State::colour_sequence(int colour, bool background)
{
    std::string& sequence = (background ? background_sequences : foreground_sequences)[colour];
    if (!sequence.empty())
        return sequence;
    if (colours == ColourSupport::direct && !direct_in_description) {
        // Red, green and blue as terminals that take 24-bit colour read them.
        sequence = std::string(background ? "\x1b[48;2;" : "\x1b[38;2;") + std::to_string((colour >> 16) & 0xFF) + ';'
            + std::to_string((colour >> 8) & 0xFF) + ';' + std::to_string(colour & 0xFF) + 'm';
    } else {
        sequence = description->with_parameters(background ? caps.background : caps.foreground, colour);
    }
    return sequence;
}

// Sets a palette entry to its PC colour before its first use; initc takes
// each primary from 0 to 1000, which the terminal scales back to 0 to 255.
void TerminalDisplay::State::define_entry(int entry)
{
    if (!redefines_palette || entry < 0 || entry > 255 || entry_defined[static_cast<std::size_t>(entry)])
        return;
    const int rgb = pc_colour_of_entry[static_cast<std::size_t>(entry)];
    if (rgb < 0)
        return;
    const auto scaled = [rgb](int shift) { return (((rgb >> shift) & 0xFF) * 1000 + 254) / 255; };
    out += description->with_parameters(caps.define_colour, entry, scaled(16), scaled(8), scaled(0));
    entry_defined[static_cast<std::size_t>(entry)] = true;
    palette_changed = true;
}

// Colours from the pen's to the style's; the terminal's defaults come back
// with op.
void TerminalDisplay::State::set_colours(const CellStyle& style)
{
    if ((style.foreground == default_colour && pen.foreground != default_colour)
        || (style.background == default_colour && pen.background != default_colour)) {
        out += caps.default_colours;
        pen.foreground = pen.background = default_colour;
    }
    if (style.foreground != pen.foreground) {
        define_entry(style.foreground);
        out += colour_sequence(style.foreground, false);
    }
    if (style.background != pen.background) {
        define_entry(style.background);
        out += colour_sequence(style.background, true);
    }
    pen.foreground = style.foreground;
    pen.background = style.background;
}

void TerminalDisplay::State::set_pen(const CellStyle& style, bool line_drawing)
{
    // Neighbouring cells mostly share a style, and for them this costs no bytes.
    if (pen_known && style == pen && line_drawing == pen_line_drawing)
        return;
    const bool same_attributes =
        pen_known && style.bold == pen.bold && style.blink == pen.blink && style.reverse == pen.reverse;
    const bool back_to_default = (style.foreground == default_colour && pen.foreground != default_colour)
        || (style.background == default_colour && pen.background != default_colour);
    // The short way changes only the colours and the character set. It needs unchanged attributes,
    // and op if a colour must return to the default; without op only the attribute reset can do
    // that.
    if (same_attributes && (!back_to_default || !caps.default_colours.empty())) {
        set_colours(style);
        if (line_drawing != pen_line_drawing)
            out += line_drawing ? caps.line_drawing_on : caps.line_drawing_off;
    } else {
        // sgr states the character set itself through its last parameter. The sequence pieced
        // together from sgr0 does not, so line drawing has to be ended explicitly first.
        if (pen_known && pen_line_drawing && !line_drawing && caps.set_attributes.empty())
            out += caps.line_drawing_off;
        out += attribute_sequence(style, line_drawing);
        // The attributes' reset takes the colours with it on most terminals;
        // op makes sure of it where the colours are the defaults.
        if (pen_known && back_to_default)
            out += caps.default_colours;
        // After the reset the pen counts as having default colours, so set_colours sends each
        // colour the style has, including those in use before.
        pen.foreground = pen.background = default_colour;
        set_colours(style);
    }
    pen = style;
    pen_line_drawing = line_drawing;
    pen_known = true;
}

// Sends the reset without comparing against the pen, so it also works while the pen is unknown,
// and leaves it known and plain.
void TerminalDisplay::State::reset_pen()
{
    out += caps.attributes_off;
    if (colours != ColourSupport::none)
        out += caps.default_colours;
    pen = CellStyle{};
    pen_line_drawing = false;
    pen_known = true;
}

void TerminalDisplay::State::move_to(int row, int column)
{
    if (at.row == row && at.column == column)
        return;
    if (cursor_motion)
        cursor_motion->append(out, row - 1, column - 1);
    else
        out += description->with_parameters(caps.cursor_address, row - 1, column - 1);
    at = {row, column};
}

// The cursor after a character in (row, column): on the next cell, or
// unknown after the last column, where terminals differ in when they wrap.
void TerminalDisplay::State::advance(int row, int column)
{
    // On an 80-column terminal a character in column 79 leaves the cursor at 80, while one in
    // column 80 leaves the position unknown and forces the next move_to to send an address.
    at = column < columns ? Position{row, column + 1} : Position{};
}

void TerminalDisplay::State::put(int row, int column, const Cell& cell)
{
    // The corner cell is left unsent, as writing it would scroll every row up by one.
    if (row == rows && column == columns && caps.bottom_right_scrolls) {
        at = {};
        return;
    }
    const GlyphBytes& glyph = glyph_bytes[cell.character];
    set_pen(style_for(cell.attribute), glyph.line_drawing);
    out.append(glyph.bytes.data(), glyph.length);
    advance(row, column);
}

// Draws one run, replacing blanks at its end by el where that is shorter and looks the same. The
// run must not be empty, since its last cell is read; ShownCells passes at least one cell.
void TerminalDisplay::State::draw_run(int row, int column, std::span<const Cell> cells)
{
    std::size_t drawn = cells.size();
    bool clear_tail = false;
    const Cell blank = cells.back();
    const int last_column = column + static_cast<int>(cells.size()) - 1;
    // el clears to the edge of the terminal, not of the view. The run must therefore reach the
    // last screen column, and on a terminal of another width the blank must be plain, or its
    // colour would spill past the view.
    if (last_column == Screen::columns && blank.character == ' ' && !caps.clear_to_line_end.empty()
        && clears_to(blank.attribute) && (columns == Screen::columns || looks_plain(style_for(blank.attribute)))) {
        std::size_t blanks = 0;
        while (blanks < cells.size() && cells[cells.size() - 1 - blanks] == blank)
            ++blanks;
        // With an el of 3 bytes and a run of 20 cells ending in 12 equal blanks, 8 cells are drawn
        // and el clears the rest. With 3 blanks or fewer the spaces are sent as they are.
        if (blanks > caps.clear_to_line_end.size()) {
            drawn -= blanks;
            clear_tail = true;
        }
    }
    move_to(row, column);
    for (std::size_t i = 0; i < drawn; ++i)
        put(row, column + static_cast<int>(i), cells[i]);
    if (clear_tail) {
        move_to(row, column + static_cast<int>(drawn));
        // The pen is set before el because a terminal with bce clears in the current background.
        set_pen(style_for(blank.attribute), false);
        out += caps.clear_to_line_end;
    }
}

// Clears the terminal to `blank` and records that in ShownCells, so the update that follows sends
// only cells that differ from it. The pen comes first for the sake of bce, and the clear
// capability also puts the cursor in the top left corner.
void TerminalDisplay::State::clear(Cell blank)
{
    set_pen(style_for(blank.attribute), false);
    out += caps.clear_screen;
    at = {1, 1};
    shown.assume_cleared(blank);
}

void TerminalDisplay::State::draw_notice()
{
    reset_pen();
    out += caps.clear_screen;
    at = {1, 1};
    for (const NoticeLine& line : size_notice(columns, rows)) {
        move_to(line.row, line.column);
        out += line.text;
        // The position is not tracked across the text, so each line gets an address of its own.
        at = {};
    }
    show_cursor(0);
}

void TerminalDisplay::State::show_cursor(int visibility)
{
    if (visibility != cursor_visibility) {
        out += visibility != 0 ? caps.cursor_shown : caps.cursor_hidden;
        cursor_visibility = visibility;
    }
}

// Sets the modes a full-screen program reads keys in: no line editing, no
// echo, Enter as a carriage return; Ctrl+C still interrupts, without
// throwing typed-ahead keys away.
void TerminalDisplay::State::enter()
{
    if (have_modes) {
        // Starts from the saved modes, so entering again after a suspend does not build on modes
        // set here earlier.
        termios modes = saved_modes;
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
        modes.c_lflag |= ISIG | NOFLSH;
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        // A read returns as soon as one byte is there and does not time out.
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        tcsetattr(input_fd, TCSADRAIN, &modes);
    }
    out += caps.enter_full_screen;
    // Application keypad mode, in which the terminal sends the sequences its
    // description lists.
    out += caps.keypad_on;
    if (glyphs == GlyphSet::line_drawing)
        out += caps.enable_line_drawing;
    // Nothing is known of the terminal's state after the switch, so each remembered value is
    // dropped and the next present() states it afresh.
    pen_known = false;
    at = {};
    cursor_visibility = -1;
    cursor = {};
    needs_clear = true;
}

// The terminal as it was: plain attributes, its own palette, the cursor shown at the bottom
// left, the keypad and the full-screen mode left, the modes put back.
void TerminalDisplay::State::leave()
{
    reset_pen();
    if (palette_changed) {
        out += caps.original_colours;
        entry_defined.fill(false);
        palette_changed = false;
    }
    move_to(rows, 1);
    out += caps.cursor_shown;
    out += caps.keypad_off;
    out += caps.leave_full_screen;
    flush();
    if (have_modes)
        tcsetattr(input_fd, TCSADRAIN, &saved_modes);
}

void TerminalDisplay::State::flush()
{
    std::size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t count = ::write(output_fd, out.data() + sent, out.size() - sent);
        // A signal that interrupts the write does not lose output, and a partial write goes on
        // from where it stopped.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;  // the terminal is gone: nothing more can be shown
        sent += static_cast<std::size_t>(count);
    }
    out.clear();
}

std::unique_ptr<TerminalDisplay> TerminalDisplay::open(std::FILE* output, std::FILE* input, const char* terminal_type,
                                                       ColourRequest colour, GlyphSet glyphs)
{
    auto description = TerminalDescription::load(terminal_type);
    if (!description)
        return nullptr;
    auto state = std::make_unique<State>();
    state->description = std::move(description);
    state->caps = read_capabilities(*state->description);
    state->cursor_motion = CursorAddress::read(state->caps.cursor_address);
    state->output_fd = fileno(output);
    state->input_fd = fileno(input);
    const int colours = state->description->number("colors");
    if (colour != ColourRequest::monochrome && colours >= 8 && !state->caps.foreground.empty()
        && !state->caps.background.empty()) {
        // A description of 2^24 colours takes red, green and blue as one
        // number in setaf and setab (below 8 its own first colours, so the
        // PC's black is the terminal's).
        state->direct_in_description = colours >= 0x1000000;
        if (colour == ColourRequest::direct || state->direct_in_description)
            state->colours = ColourSupport::direct;
        else if (colours >= 256)
            state->colours = ColourSupport::palette_256;
        else
            state->colours = colours >= 16 ? ColourSupport::sixteen : ColourSupport::eight;
    }
    if (state->colours == ColourSupport::palette_256 && state->caps.can_change_colours
        && !state->caps.define_colour.empty() && !state->caps.original_colours.empty()) {
        state->redefines_palette = true;
        state->pc_colour_of_entry.fill(-1);
        for (std::size_t pc_colour = 0; pc_colour < pc_palette.size(); ++pc_colour)
            state->pc_colour_of_entry[static_cast<std::size_t>(palette_256_entry_of_pc_colour(static_cast<int>(pc_colour)))]
                = static_cast<int>(pc_palette[pc_colour]);
    }
    state->glyphs = glyphs;
    state->prepare_glyphs();
    // The size comes from the terminal itself, not from LINES and COLUMNS
    // left behind in the environment.
    winsize size{};
    if (ioctl(state->output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        state->columns = size.ws_col;
        state->rows = size.ws_row;
    } else if (state->description->number("cols") > 0 && state->description->number("lines") > 0) {
        state->columns = state->description->number("cols");
        state->rows = state->description->number("lines");
    }
    state->out.reserve(16 * 1024);
    return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(std::move(state)));
}

TerminalDisplay::TerminalDisplay(std::unique_ptr<State> state) : m_state(std::move(state)) {}

TerminalDisplay::~TerminalDisplay() { close(); }

// Safe to repeat: a second call returns before it could save the changed modes over the original
// ones. If the input is not a terminal, tcgetattr fails and the modes are left alone from then on.
void TerminalDisplay::take_over()
{
    auto& state = *m_state;
    if (state.taken_over || !state.open)
        return;
    state.taken_over = true;
    state.have_modes = tcgetattr(state.input_fd, &state.saved_modes) == 0;
    state.enter();
}

bool TerminalDisplay::taken_over() const { return m_state->taken_over; }

// Brings the terminal in line with `screen`. Taking over comes first because it asks for a
// repaint, and the clear comes before the update because it decides which cells still differ.
void TerminalDisplay::present(const platform::Screen& screen)
{
    auto& state = *m_state;
    if (!state.open)
        return;
    take_over();
    const ViewLayout layout = view_layout(screen, state.columns, state.rows);
    if (layout.fit == ViewLayout::Fit::too_small) {
        state.draw_notice();
        state.notice_shown = true;
        // Once the window is large enough again, the next call has to wipe the notice before it
        // draws cells.
        state.needs_clear = true;
        state.cursor = {};
        state.flush();
        return;
    }
    if (state.needs_clear) {
        // Without a clear capability, every cell of the view is sent instead.
        if (state.caps.clear_screen.empty()) {
            state.shown.forget();
        } else {
            state.clear(state.blank_for(screen, layout));
        }
        state.needs_clear = false;
        state.notice_shown = false;
    }
    const bool drawn = state.shown.update(screen, layout, state.rows, [&state](int row, int column, auto run) {
        state.draw_run(row, column, run);
    });
    const int cursor_row = terminal_row_for(layout, screen.cursor_row());
    const ShownCursor cursor{cursor_row, cursor_row != 0 ? screen.cursor_column() : 0};
    // Waiting bytes count as a change of their own: after a clear to an all-blank screen no cell
    // is drawn, yet the clear still has to be sent.
    if (!drawn && cursor == state.cursor && state.out.empty())
        return;
    // The cursor is placed last, since drawing the cells has moved it.
    if (cursor.row != 0) {
        state.move_to(cursor.row, cursor.column);
        state.show_cursor(1);
    } else {
        state.show_cursor(0);
    }
    state.cursor = cursor;
    state.flush();
}

// Only notes the new size, which the caller supplies; nothing is sent until the next present().
void TerminalDisplay::resize(int columns, int rows)
{
    auto& state = *m_state;
    if (!state.open)
        return;
    state.columns = columns;
    state.rows = rows;
    // The terminal may have moved or dropped what it showed: repaint all.
    state.needs_clear = true;
    state.shown.forget();
    state.cursor = {};
    state.at = {};
}

int TerminalDisplay::columns() const { return m_state->columns; }
int TerminalDisplay::rows() const { return m_state->rows; }

void TerminalDisplay::bell()
{
    auto& state = *m_state;
    if (!state.open)
        return;
    state.out += state.caps.bell;
    state.flush();
}

// Later calls return at once because `open` is already false, so the destructor can follow an
// explicit close() without leaving the terminal twice.
void TerminalDisplay::close()
{
    auto& state = *m_state;
    if (!state.open)
        return;
    state.open = false;
    if (state.taken_over)
        state.leave();
}

void TerminalDisplay::suspend()
{
    auto& state = *m_state;
    if (state.open && state.taken_over)
        state.leave();
}

void TerminalDisplay::resume()
{
    auto& state = *m_state;
    if (!state.open || !state.taken_over)
        return;
    // The modes are read again, as the shell may have changed them in the meantime; leave() then
    // restores the newer ones.
    state.have_modes = tcgetattr(state.input_fd, &state.saved_modes) == 0;
    state.enter();
    state.shown.forget();
}

// Both capabilities are needed: one to switch to a separate screen and one to bring the old
// contents back.
bool TerminalDisplay::restores_screen() const
{
    return !m_state->caps.enter_full_screen.empty() && !m_state->caps.leave_full_screen.empty();
}

std::string TerminalDisplay::reset_sequence() const
{
    const Capabilities& caps = m_state->caps;
    return caps.attributes_off + caps.default_colours + (m_state->redefines_palette ? caps.original_colours : "")
        + caps.cursor_shown + caps.keypad_off + caps.leave_full_screen;
}

ColourSupport TerminalDisplay::colours() const { return m_state->colours; }
GlyphSet TerminalDisplay::glyphs() const { return m_state->glyphs; }
std::vector<KeySequence> TerminalDisplay::key_sequences() const { return m_state->description->key_sequences(); }

}  // namespace zuz::frontend::terminal
