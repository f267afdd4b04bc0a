#include "frontend/terminal/terminal_display.h"

#include <array>
#include <cstring>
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

struct TerminalDisplay::State {
    SCREEN* terminal = nullptr;
    bool open = true;
    ColourSupport colours = ColourSupport::none;
    GlyphSet glyphs = GlyphSet::line_drawing;
    std::array<short, colour_slots * colour_slots> pairs{};
    short next_pair = 1;
    // What each terminal cell of the top-left 80x25 shows.
    ShownCells shown;
    bool notice_shown = false;
    int cursor_visibility = -1;

    short pair_for(const CellStyle& style);
    void draw_cell(int terminal_row, int column, const platform::Cell& cell);
    void draw_notice(int columns, int rows);
    void show_cursor(int visibility);
};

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

void TerminalDisplay::State::draw_cell(int terminal_row, int column, const platform::Cell& cell)
{
    const CellStyle style = style_for_attribute(cell.attribute, colours);
    attr_t attributes = A_NORMAL;
    if (style.bold)
        attributes |= A_BOLD;
    if (style.blink)
        attributes |= A_BLINK;
    if (style.reverse)
        attributes |= A_REVERSE;
    const short pair = pair_for(style);
    const Glyph glyph = glyph_for(cell.character, glyphs);
    if (glyphs == GlyphSet::unicode) {
        const wchar_t text[2] = {static_cast<wchar_t>(glyph.unicode), L'\0'};
        cchar_t wide{};
        setcchar(&wide, text, attributes, pair, nullptr);
        mvwadd_wch(stdscr, terminal_row - 1, column - 1, &wide);
        return;
    }
    const chtype character =
        glyph.line != LineGlyph::none ? line_character(glyph.line) : static_cast<chtype>(static_cast<unsigned char>(glyph.ascii));
    mvwaddch(stdscr, terminal_row - 1, column - 1, character | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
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

std::unique_ptr<TerminalDisplay> TerminalDisplay::open(std::FILE* output, std::FILE* input, const char* terminal_type,
                                                       ColourRequest colour)
{
    // The size comes from the terminal itself, not from LINES and COLUMNS
    // left behind in the environment.
    use_tioctl(TRUE);
    auto state = std::make_unique<State>();
    state->terminal = newterm(terminal_type, output, input);
    if (state->terminal == nullptr)
        return nullptr;
    set_term(state->terminal);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Application keypad mode, in which the terminal sends the sequences its
    // description lists.
    keypad(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    const char* codeset = nl_langinfo(CODESET);
    state->glyphs = std::strcmp(codeset, "UTF-8") == 0 ? GlyphSet::unicode : GlyphSet::line_drawing;
    if (colour == ColourRequest::automatic && has_colors() && start_color() == OK) {
        use_default_colors();
        state->colours = COLORS >= 16 ? ColourSupport::sixteen : ColourSupport::eight;
    }
    return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(std::move(state)));
}

TerminalDisplay::TerminalDisplay(std::unique_ptr<State> state) : m_state(std::move(state)) {}

TerminalDisplay::~TerminalDisplay()
{
    close();
    delscreen(m_state->terminal);
}

void TerminalDisplay::present(const platform::Screen& screen)
{
    auto& state = *m_state;
    if (!state.open)
        return;
    const int rows = getmaxy(stdscr);
    const int columns = getmaxx(stdscr);
    const ViewLayout layout = view_layout(screen, columns, rows);
    if (layout.fit == ViewLayout::Fit::too_small) {
        state.draw_notice(columns, rows);
        state.notice_shown = true;
        state.shown.forget();
        wrefresh(stdscr);
        return;
    }
    if (state.notice_shown) {
        werase(stdscr);
        state.notice_shown = false;
    }
    state.shown.update(screen, layout, rows, [&state](int terminal_row, int column, const platform::Cell& cell) {
        state.draw_cell(terminal_row, column, cell);
    });
    const int cursor_row = terminal_row_for(layout, screen.cursor_row());
    if (cursor_row != 0) {
        wmove(stdscr, cursor_row - 1, screen.cursor_column() - 1);
        state.show_cursor(1);
    } else {
        state.show_cursor(0);
    }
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
}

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
    state.show_cursor(1);
    endwin();
}

std::string TerminalDisplay::reset_sequence() const
{
    return capability_text("sgr0") + capability_text("op") + capability_text("cnorm") + capability_text("rmkx")
        + capability_text("rmcup");
}

ColourSupport TerminalDisplay::colours() const { return m_state->colours; }
GlyphSet TerminalDisplay::glyphs() const { return m_state->glyphs; }

}  // namespace zuz::frontend::terminal
