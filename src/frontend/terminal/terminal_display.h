// The PC screen on a terminal, through the terminal library.
//
// The display keeps a copy of what each terminal cell shows and sends only
// the cells that differ from the screen model, so presenting an unchanged
// screen sends nothing. It is touched only when the installer waits (for a
// key, in a pause, for a beep); between those moments the model alone
// changes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "frontend/terminal/cell_mapping.h"
#include "platform/screen.h"

namespace zuz::frontend::terminal {

enum class ColourRequest { automatic, monochrome };

class TerminalDisplay {
public:
    // Takes over the terminal that writes to `output` and whose modes are set
    // through `input` (keys are read elsewhere). terminal_type nullptr: the
    // type TERM names. nullptr when the type has no description.
    static std::unique_ptr<TerminalDisplay> open(std::FILE* output, std::FILE* input, const char* terminal_type,
                                                 ColourRequest colour);
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void present(const platform::Screen& screen);
    // The terminal's size changed; the next present redraws every cell.
    void resize(int columns, int rows);
    void bell();
    // Leaves the full-screen mode and puts the terminal modes back. Safe to
    // call more than once; the destructor calls it too.
    void close();

    // The bytes that leave the full-screen mode, for a crash handler.
    std::string reset_sequence() const;
    ColourSupport colours() const;
    GlyphSet glyphs() const;

private:
    struct State;
    explicit TerminalDisplay(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace zuz::frontend::terminal
