// A run as an asciicast v2 recording (--cast): the screens as the terminal
// front end draws them on an 80x25 colour terminal in a UTF-8 locale, each
// an output event of the escape sequences that change the view, timed so
// that a standard player shows the run as it went.
//
// The file is a JSON header line, then one line [SECONDS, "o", DATA] per
// event. Time is the run's: in a scripted run, the installer's pauses and
// tones as they are meant to last, and a steady pace for the keys (a script
// types no faster than a viewer can follow); in an interactive run, the
// time that really passed.
//
// The recorder wraps the run's front end and sees the screen at each moment
// the front end presents it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/launcher/front_end.h"
#include "frontend/launcher/output.h"
#include "frontend/terminal/cell_mapping.h"
#include "frontend/terminal/shown_cells.h"

namespace zuz::frontend::terminal {

enum class CastTiming { scripted, real };

// How long each screen of a scripted run stays before its key is typed.
inline constexpr int scripted_key_ms = 400;

class CastRecorder {
public:
    // Writes the header.
    CastRecorder(Output& out, CastTiming timing);

    // An output event with what changed since the last one, if anything did.
    void show(const platform::Screen& screen);
    void bell();
    // Scripted time passes; an interactive run's clock runs by itself.
    void elapse_ms(int delay_ms);

private:
    void event(std::string_view data);
    void draw(std::string& out, int row, int column, const platform::Cell& cell);

    Output& m_out;
    CastTiming m_timing;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::int64_t m_scripted_us = 0;
    ShownCells m_shown;
    bool m_started = false;
    CellStyle m_style;
    int m_next_row = 0;  // where the terminal's cursor stands after the last cell; 0: unknown
    int m_next_column = 0;
    int m_cursor_column = 0;
    int m_cursor_row = 0;
};

// The run's front end with a recorder watching what it shows.
class CastingFrontEnd final : public FrontEnd {
public:
    CastingFrontEnd(std::unique_ptr<FrontEnd> inner, Output& cast, CastTiming timing)
        : m_inner(std::move(inner)), m_recorder(cast, timing)
    {
    }

    std::optional<platform::PcKey> next_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) override;
    void tone_on(const platform::Screen& screen, int frequency_hz) override;
    void tone_off() override { m_inner->tone_off(); }
    void finish(const platform::Screen& screen) override;
    int ending_signal() const override { return m_inner->ending_signal(); }

private:
    std::unique_ptr<FrontEnd> m_inner;
    CastRecorder m_recorder;
};

// A JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace zuz::frontend::terminal
