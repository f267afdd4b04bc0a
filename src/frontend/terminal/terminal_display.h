// The PC screen on a terminal, spoken in the terminal's own capabilities.
//
// The display keeps a copy of what each terminal cell shows, with the change
// count of the screen row each terminal row last showed. A present looks
// only at rows whose count has moved on and sends only the cells that
// differ, so presenting an unchanged screen sends nothing and costs next to
// nothing. It is touched only when the installer waits (for a key, in a
// pause, for a beep); between those moments the model alone changes.
//
// Every byte it sends comes from the terminal type's description: the
// cursor addressing, the colours and attributes, clearing, the line drawing
// set, the full-screen mode and the keypad mode. The one exception is 24-bit
// colour where the environment vouches for it (COLORTERM) and the
// description knows nothing of it: then colours go out as the red, green
// and blue sequences that such terminals read. With 256 colours, a
// terminal whose description can redefine colours (ccc, initc, oc) has
// the entries nearest the PC's colours set to them from the first cell
// drawn in each until the display leaves. A repaint clears the
// terminal in the colour most of the blank cells have, where the terminal
// can (with back-colour erase, or in its default colours), and then sends
// only the cells that differ from the blank; a run of blanks at the end of
// a row is cleared rather than sent.
//
// Opening reads the terminal's description and nothing more: the terminal
// is taken over (its modes set, the full-screen mode entered) at the first
// present, so that a run which ends before it shows anything leaves the
// terminal untouched.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/terminal/cell_mapping.h"
#include "frontend/terminal/key_decoder.h"
#include "platform/pc/screen.h"

namespace zuz::frontend::terminal {

class TerminalDisplay {
public:
    // The display of the terminal that writes to `output` and whose modes are
    // set through `input` (keys are read elsewhere), drawing in `glyphs`.
    // terminal_type nullptr: the type TERM names. nullptr when the type has
    // no description.
    static std::unique_ptr<TerminalDisplay> open(std::FILE* output, std::FILE* input, const char* terminal_type,
                                                 ColourRequest colour, GlyphSet glyphs);
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // Sets the terminal's modes and enters the full-screen mode; once.
    void take_over();
    bool taken_over() const;

    // Takes the terminal over first when that has not happened yet.
    void present(const platform::Screen& screen);
    // The terminal's size changed; the next present redraws every cell.
    void resize(int columns, int rows);
    int columns() const;
    int rows() const;
    void bell();
    // Leaves the full-screen mode and puts the terminal modes back. Safe to
    // call more than once; the destructor calls it too.
    void close();
    // Gives the terminal back for a while (the user suspends the run), and
    // takes it over again with every cell to be redrawn.
    void suspend();
    void resume();
    // Whether the terminal shows the display in a full-screen buffer of its
    // own and gives the user's screen back when the display closes, so that
    // what the display shows last is never seen.
    bool restores_screen() const;

    // The bytes that leave the full-screen mode, for a crash handler.
    std::string reset_sequence() const;
    ColourSupport colours() const;
    GlyphSet glyphs() const;
    // The key sequences of the terminal's description.
    std::vector<KeySequence> key_sequences() const;

private:
    struct State;
    explicit TerminalDisplay(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace zuz::frontend::terminal
