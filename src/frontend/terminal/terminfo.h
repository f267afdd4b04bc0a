// A terminal type's description from the terminfo database: the one source
// of the capabilities the display sends and of the key sequences the
// decoder knows. Nothing here writes to a terminal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/terminal/key_decoder.h"

namespace zuz::frontend::terminal {

class TerminalDescription {
public:
    // The description of terminal_type (nullptr: the type TERM names);
    // nullptr when the type has no description here.
    static std::unique_ptr<TerminalDescription> load(const char* terminal_type);
    ~TerminalDescription();
    TerminalDescription(const TerminalDescription&) = delete;
    TerminalDescription& operator=(const TerminalDescription&) = delete;

    // A string capability without its padding marks ("$<5>"); empty when
    // the terminal lacks it.
    std::string text(const char* name) const;
    // A numeric capability; -1 when absent.
    int number(const char* name) const;
    bool flag(const char* name) const;
    // A parametrised capability (as text() gives it) with its parameters
    // filled in.
    std::string with_parameters(const std::string& capability, int first, int second = 0, int third = 0,
                                int fourth = 0, int fifth = 0, int sixth = 0, int seventh = 0, int eighth = 0,
                                int ninth = 0) const;
    // The key sequences of this description, its own first.
    std::vector<KeySequence> key_sequences() const;

private:
    explicit TerminalDescription(void* terminal) : m_terminal(terminal) {}
    void select() const;

    void* m_terminal;  // the library's TERMINAL
};

}  // namespace zuz::frontend::terminal
