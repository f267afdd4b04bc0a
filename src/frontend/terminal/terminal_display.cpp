#include "frontend/terminal/terminal_display.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include <langinfo.h>

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "frontend/terminal/shown_cells.h"
#include "frontend/terminal/size_notice.h"

namespace zuz::frontend::terminal {

namespace {

// Colour numbers run from default_colour (-1) to 15: pair slots by both.
constexpr int colour_slots = 17;

chtype line_character(LineGlyph line)
{
    switch (line) {
    case LineGlyph::horizontal: return ACS_HLINE;
    case LineGlyph::vertical: return ACS_VLINE;
    case LineGlyph::upper_left: return ACS_ULCORNER;
    case LineGlyph::upper_right: return ACS_URCORNER;
    case LineGlyph::lower_left: return ACS_LLCORNER;
    case LineGlyph::lower_right: return ACS_LRCORNER;
    case LineGlyph::tee_left: return ACS_LTEE;
    case LineGlyph::tee_right: return ACS_RTEE;
    case LineGlyph::tee_top: return ACS_TTEE;
    case LineGlyph::tee_bottom: return ACS_BTEE;
    case LineGlyph::cross: return ACS_PLUS;
    case LineGlyph::shade: return ACS_CKBOARD;
    case LineGlyph::block: return ACS_BLOCK;
    case LineGlyph::bullet: return ACS_BULLET;
    case LineGlyph::degree: return ACS_DEGREE;
    case LineGlyph::plus_minus: return ACS_PLMINUS;
    case LineGlyph::diamond: return ACS_DIAMOND;
    case LineGlyph::arrow_left: return ACS_LARROW;
    case LineGlyph::arrow_right: return ACS_RARROW;
    case LineGlyph::arrow_up: return ACS_UARROW;
    case LineGlyph::arrow_down: return ACS_DARROW;
    case LineGlyph::less_equal: return ACS_LEQUAL;
    case LineGlyph::greater_equal: return ACS_GEQUAL;
    case LineGlyph::pi: return ACS_PI;
    case LineGlyph::sterling: return ACS_STERLING;
    case LineGlyph::none: break;
    }
    return ' ';
}

// A capability's string without its padding marks ("$<5>").
std::string capability_text(const char* name)
{
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1))
        return {};
    std::string text;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        text += *p;
    }
    return text;
}

}  // namespace

// How one attribute byte is drawn: worked out once, on first use.
struct CellLook {
    bool known = false;
    attr_t attributes = A_NORMAL;
    short pair = 0;
};

struct ShownCursor {
    int row = 0;  // terminal row; 0: hidden
    int column = 0;

    friend bool operator==(const ShownCursor&, const ShownCursor&) = default;
};

struct TerminalDisplay::State {
    SCREEN* terminal = nullptr;
    bool open = true;
    bool taken_over = false;
    ColourRequest colour_request = ColourRequest::automatic;
    ColourSupport colours = ColourSupport::none;
    GlyphSet glyphs = GlyphSet::line_drawing;
    bool restores_screen = false;
    std::array<short, colour_slots * colour_slots> pairs{};
    short next_pair = 1;
    std::array<CellLook, 256> looks{};
    // What each character byte is drawn as, in the glyph set in use.
    std::array<wchar_t, 256> wide_glyphs{};
    std::array<chtype, 256> narrow_glyphs{};
    // What each terminal cell of the top-left 80x25 shows.
    ShownCells shown;
    ShownCursor cursor;
    bool notice_shown = false;
    int cursor_visibility = -1;

    void prepare_glyphs();
    short pair_for(const CellStyle& style);
    const CellLook& look_for(std::uint8_t attribute);
    void draw_span(int terminal_row, int column, std::span<const platform::Cell> cells);
    void draw_notice(int columns, int rows);
    void show_cursor(int visibility);
    void place_cursor(const ShownCursor& wanted);
};

void TerminalDisplay::State::prepare_glyphs()
{
    for (int character = 0; character < 256; ++character) {
        const Glyph glyph = glyph_for(static_cast<std::uint8_t>(character), glyphs);
        wide_glyphs[static_cast<std::size_t>(character)] = static_cast<wchar_t>(glyph.unicode);
        narrow_glyphs[static_cast<std::size_t>(character)] =
            glyph.line != LineGlyph::none ? line_character(glyph.line)
                                          : static_cast<chtype>(static_cast<unsigned char>(glyph.ascii));
    }
}

short TerminalDisplay::State::pair_for(const CellStyle& style)
{
    if (style.foreground == default_colour && style.background == default_colour)
        return 0;
    short& pair = pairs[static_cast<std::size_t>((style.foreground + 1) * colour_slots + style.background + 1)];
    if (pair == 0 && next_pair < COLOR_PAIRS
        && init_pair(next_pair, static_cast<short>(style.foreground), static_cast<short>(style.background)) == OK)
        pair = next_pair++;
    return pair;
}

const CellLook& TerminalDisplay::State::look_for(std::uint8_t attribute)
{
    CellLook& look = looks[attribute];
    if (!look.known) {
        const CellStyle style = style_for_attribute(attribute, colours);
        look.attributes = A_NORMAL;
        if (style.bold)
            look.attributes |= A_BOLD;
        if (style.blink)
            look.attributes |= A_BLINK;
        if (style.reverse)
            look.attributes |= A_REVERSE;
        look.pair = pair_for(style);
        look.known = true;
    }
    return look;
}

void TerminalDisplay::State::draw_span(int terminal_row, int column, std::span<const platform::Cell> cells)
{
    const int count = static_cast<int>(cells.size());
    if (glyphs == GlyphSet::unicode) {
        std::array<cchar_t, platform::Screen::columns> wide{};
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const CellLook& look = look_for(cells[i].attribute);
            const wchar_t text[2] = {wide_glyphs[cells[i].character], L'\0'};
            setcchar(&wide[i], text, look.attributes, look.pair, nullptr);
        }
        mvwadd_wchnstr(stdscr, terminal_row - 1, column - 1, wide.data(), count);
        return;
    }
    std::array<chtype, platform::Screen::columns> narrow{};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const CellLook& look = look_for(cells[i].attribute);
        narrow[i] = narrow_glyphs[cells[i].character] | look.attributes | static_cast<chtype>(COLOR_PAIR(look.pair));
    }
    mvwaddchnstr(stdscr, terminal_row - 1, column - 1, narrow.data(), count);
}

void TerminalDisplay::State::draw_notice(int columns, int rows)
{
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    for (const NoticeLine& line : size_notice(columns, rows))
        mvwaddnstr(stdscr, line.row - 1, line.column - 1, line.text.c_str(), static_cast<int>(line.text.size()));
    show_cursor(0);
}

void TerminalDisplay::State::show_cursor(int visibility)
{
    if (visibility != cursor_visibility) {
        curs_set(visibility);
        cursor_visibility = visibility;
    }
}

void TerminalDisplay::State::place_cursor(const ShownCursor& wanted)
{
    if (wanted.row != 0) {
        wmove(stdscr, wanted.row - 1, wanted.column - 1);
        show_cursor(1);
    } else {
        show_cursor(0);
    }
    cursor = wanted;
}

std::unique_ptr<TerminalDisplay> TerminalDisplay::open(std::FILE* output, std::FILE* input, const char* terminal_type,
                                                       ColourRequest colour)
{
    // The size comes from the terminal itself, not from LINES and COLUMNS
    // left behind in the environment.
    use_tioctl(TRUE);
    auto state = std::make_unique<State>();
    // Reads the description; changes no mode, and what it has to send waits
    // in the library's buffer for the first refresh.
    state->terminal = newterm(terminal_type, output, input);
    if (state->terminal == nullptr)
        return nullptr;
    set_term(state->terminal);
    state->colour_request = colour;
    const char* codeset = nl_langinfo(CODESET);
    state->glyphs = std::strcmp(codeset, "UTF-8") == 0 ? GlyphSet::unicode : GlyphSet::line_drawing;
    state->prepare_glyphs();
    state->restores_screen = !capability_text("smcup").empty() && !capability_text("rmcup").empty();
    return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(std::move(state)));
}

TerminalDisplay::TerminalDisplay(std::unique_ptr<State> state) : m_state(std::move(state)) {}

TerminalDisplay::~TerminalDisplay()
{
    // The terminal library queues the sequences that enter its full-screen
    // mode when it reads the description, and delscreen would send them: a
    // display that never took the terminal over leaves its SCREEN to the end
    // of the process, which sends nothing.
    if (!m_state->taken_over)
        return;
    close();
    delscreen(m_state->terminal);
}

void TerminalDisplay::take_over()
{
    auto& state = *m_state;
    if (state.taken_over || !state.open)
        return;
    state.taken_over = true;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Application keypad mode, in which the terminal sends the sequences its
    // description lists.
    keypad(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (state.colour_request == ColourRequest::automatic && has_colors() && start_color() == OK) {
        use_default_colors();
        state.colours = COLORS >= 16 ? ColourSupport::sixteen : ColourSupport::eight;
    }
}

bool TerminalDisplay::taken_over() const { return m_state->taken_over; }

void TerminalDisplay::present(const platform::Screen& screen)
{
    auto& state = *m_state;
    if (!state.open)
        return;
    take_over();
    const int rows = getmaxy(stdscr);
    const int columns = getmaxx(stdscr);
    const ViewLayout layout = view_layout(screen, columns, rows);
    if (layout.fit == ViewLayout::Fit::too_small) {
        state.draw_notice(columns, rows);
        state.notice_shown = true;
        state.shown.forget();
        state.cursor = {};
        wrefresh(stdscr);
        return;
    }
    if (state.notice_shown) {
        werase(stdscr);
        state.notice_shown = false;
    }
    const bool drawn = state.shown.update(screen, layout, rows, [&state](int terminal_row, int column, auto run) {
        state.draw_span(terminal_row, column, run);
    });
    const int cursor_row = terminal_row_for(layout, screen.cursor_row());
    const ShownCursor cursor{cursor_row, cursor_row != 0 ? screen.cursor_column() : 0};
    // Nothing to send: the terminal library would find that out too, at a
    // far higher price.
    if (!drawn && cursor == state.cursor)
        return;
    state.place_cursor(cursor);
    wrefresh(stdscr);
}

void TerminalDisplay::resize(int columns, int rows)
{
    auto& state = *m_state;
    if (!state.open)
        return;
    resize_term(rows, columns);
    // The terminal may have moved or dropped what it showed: repaint all.
    werase(stdscr);
    clearok(curscr, TRUE);
    state.shown.forget();
    state.cursor = {};
}

int TerminalDisplay::columns() const { return getmaxx(stdscr); }
int TerminalDisplay::rows() const { return getmaxy(stdscr); }

void TerminalDisplay::bell()
{
    if (m_state->open)
        beep();
}

void TerminalDisplay::close()
{
    auto& state = *m_state;
    if (!state.open)
        return;
    state.open = false;
    if (!state.taken_over)
        return;
    state.show_cursor(1);
    endwin();
}

bool TerminalDisplay::restores_screen() const { return m_state->restores_screen; }

std::string TerminalDisplay::reset_sequence() const
{
    return capability_text("sgr0") + capability_text("op") + capability_text("cnorm") + capability_text("rmkx")
        + capability_text("rmcup");
}

ColourSupport TerminalDisplay::colours() const { return m_state->colours; }
GlyphSet TerminalDisplay::glyphs() const { return m_state->glyphs; }

}  // namespace zuz::frontend::terminal
