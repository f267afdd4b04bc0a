// term.h defines macros named after every capability (columns, lines, bell,
// ...), so this file includes nothing else of the project that could clash.
#include "frontend/terminal/terminfo.h"

#include <string>
#include <string_view>

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

#include "frontend/terminal/key_sequences.h"

namespace zuz::frontend::terminal {

std::vector<KeySequence> loaded_terminal_key_sequences()
{
    return key_sequences([](std::string_view capability) -> std::optional<std::string> {
        const std::string name(capability);
        const char* value = tigetstr(name.c_str());
        if (value == nullptr || value == reinterpret_cast<const char*>(-1))
            return std::nullopt;
        return std::string(value);
    });
}

std::optional<std::vector<KeySequence>> terminal_key_sequences(const char* terminal_type)
{
    TERMINAL* const previous = cur_term;
    int error = 0;
    // The descriptor only serves to ask a real terminal for its size.
    if (setupterm(terminal_type, 2, &error) != OK) {
        set_curterm(previous);
        return std::nullopt;
    }
    TERMINAL* const loaded = cur_term;
    auto sequences = loaded_terminal_key_sequences();
    set_curterm(previous);
    del_curterm(loaded);
    return sequences;
}

}  // namespace zuz::frontend::terminal
