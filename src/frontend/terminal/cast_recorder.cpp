/*
 * Turns successive PC screens into timed asciicast events that hold the escape sequences leading
 * from one screen to the next. CastingFrontEnd shows the screen to the recorder before it hands a
 * key wait, pause, tone or finish to the inner front end, so an event carries the time at which
 * its screen appeared. show and draw keep track of the style and cursor position the playing
 * terminal is left in, and leave out sequences that would change nothing.
 */
#include "frontend/terminal/cast_recorder.h"

#include <array>
#include <cstdio>

#include "frontend/launcher/cp437.h"

namespace zuz::frontend::terminal {

namespace {

using platform::Screen;

// The terminal the recording is played on: as many colours as the PC.
constexpr ColourSupport cast_colours = ColourSupport::sixteen;

// Starts with a reset, so the result does not depend on the style sent before. Colours 0 to 7 use
// codes from 30 and 40, colours 8 to 15 codes from 90 and 100: foreground 12 on background 1 gives
// ESC[0;94;41m.
std::string select_graphic_rendition(const CellStyle& style)
{
    std::string sgr = "\x1b[0";
    if (style.bold)
        sgr += ";1";
    if (style.blink)
        sgr += ";5";
    if (style.reverse)
        sgr += ";7";
    if (style.foreground != default_colour)
        sgr += ";" + std::to_string(style.foreground < 8 ? 30 + style.foreground : 90 + style.foreground - 8);
    if (style.background != default_colour)
        sgr += ";" + std::to_string(style.background < 8 ? 40 + style.background : 100 + style.background - 8);
    return sgr + "m";
}

std::string cursor_to(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string seconds_text(std::int64_t microseconds)
{
    std::array<char, 32> text{};
    // The fraction is padded to six digits: 1050000 microseconds become 1.050000, not 1.50000.
    std::snprintf(text.data(), text.size(), "%lld.%06lld", static_cast<long long>(microseconds / 1000000),
                  static_cast<long long>(microseconds % 1000000));
    return text.data();
}

}  // namespace

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte from 0x80 up would be negative and be escaped as a
        // control character; as unsigned it passes through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
            out += escaped.data();
        } else {
            out += c;
        }
    }
    return out + "\"";
}

CastRecorder::CastRecorder(Output& out, CastTiming timing) : m_out(out), m_timing(timing)
{
    m_out << "{\"version\": 2, \"width\": " << Screen::columns << ", \"height\": " << Screen::rows
          << ", \"title\": \"zuz-install\", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
}

void CastRecorder::draw(std::string& out, int row, int column, const platform::Cell& cell)
{
    if (row != m_next_row || column != m_next_column)
        out += cursor_to(row, column);
    // With sixteen colours the numbers stay within -1 to 15, the range that
    // select_graphic_rendition can encode.
    const CellStyle style = style_for_attribute(cell.attribute, cast_colours);
    if (style != m_style) {
        out += select_graphic_rendition(style);
        m_style = style;
    }
    append_utf8(out, glyph_for(cell.character, GlyphSet::unicode).unicode);
    // After the last column the terminal waits to wrap: place the next cell.
    m_next_row = column < Screen::columns ? row : 0;
    m_next_column = column + 1;
}

void CastRecorder::show(const Screen& screen)
{
    std::string out;
    // The reset matches the default style that m_style starts with, so first cells in that style
    // need no sequence of their own.
    if (!m_started) {
        out = "\x1b[0m\x1b[H\x1b[2J";
        m_started = true;
    }
    const ViewLayout layout = view_layout(screen, Screen::columns, Screen::rows);
    m_shown.update(screen, layout, Screen::rows, [&](int row, int column, ShownCells::Run run) {
        for (const platform::Cell& cell : run)
            draw(out, row, column++, cell);
    });
    // A moved cursor alone still makes an event. The first call gets past this test because of the
    // clearing sequence in `out`.
    if (out.empty() && screen.cursor_column() == m_cursor_column && screen.cursor_row() == m_cursor_row)
        return;
    m_cursor_column = screen.cursor_column();
    m_cursor_row = screen.cursor_row();
    // Drawing leaves the cursor behind the last cell; it goes back to where the PC has it, and the
    // next draw starts from there.
    out += cursor_to(m_cursor_row, m_cursor_column);
    m_next_row = m_cursor_row;
    m_next_column = m_cursor_column;
    event(out);
}

void CastRecorder::bell() { event("\a"); }

void CastRecorder::elapse_ms(int delay_ms)
{
    // Real timing ignores the delay, since event reads the steady clock instead.
    if (m_timing == CastTiming::scripted)
        m_scripted_us += static_cast<std::int64_t>(delay_ms) * 1000;
}

void CastRecorder::event(std::string_view data)
{
    const std::int64_t at_us =
        m_timing == CastTiming::scripted
            ? m_scripted_us
            : std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start).count();
    // Flushed, so that a run stopped from outside leaves its cast up to
    // the last wait, as its transcript.
    m_out << "[" << seconds_text(at_us) << ", \"o\", " << json_string(data) << "]\n";
    m_out.flush();
}

std::optional<platform::PcKey> CastingFrontEnd::next_key(const Screen& screen)
{
    m_recorder.show(screen);
    const std::optional<platform::PcKey> key = m_inner->next_key(screen);
    // Added after the screen's event was stamped, so in a scripted cast whatever comes next is at
    // least 400 ms later.
    m_recorder.elapse_ms(scripted_key_ms);
    return key;
}

void CastingFrontEnd::wait_ms(const Screen& screen, int delay_ms, bool tone_sounding)
{
    m_recorder.show(screen);
    m_inner->wait_ms(screen, delay_ms, tone_sounding);
    m_recorder.elapse_ms(delay_ms);
}

void CastingFrontEnd::tone_on(const Screen& screen, int frequency_hz)
{
    m_recorder.show(screen);
    m_recorder.bell();
    m_inner->tone_on(screen, frequency_hz);
}

void CastingFrontEnd::finish(const Screen& screen)
{
    m_recorder.show(screen);
    m_inner->finish(screen);
}

}  // namespace zuz::frontend::terminal
