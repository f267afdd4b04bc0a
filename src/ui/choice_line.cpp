/*
 * Draws one setting's pick list on the status line and turns the key pressed into an option index.
 * The accept set and the final lookup both read option_keys, so they cannot disagree.
 */
#include "ui/choice_line.h"

namespace zuz::ui {

std::string choice_accept_keys(const ChoiceLine& line)
{
    std::string keys;
    for (std::string_view option : line.option_keys)
        keys += option;
    keys += "0\r ";
    return keys;
}

std::optional<std::size_t> choose_option(platform::Machine& machine, const ChoiceLine& line)
{
    platform::Screen& screen = machine.screen;
    screen.move_cursor(1, status_row);
    set_normal(machine);
    screen.clear_to_end_of_line();
    screen.write(line.stored_text);
    set_bright(machine);
    for (const BrightMark& mark : line.marks) {
        screen.move_cursor(mark.column, status_row);
        screen.write(mark.text);
    }
    // Columns count from 1: a 20-character text ends at column 20, 21 stays blank and the answer
    // is at 22.
    screen.move_cursor(static_cast<int>(line.stored_text.size()) + 2, status_row);
    const char key = static_cast<char>(selection_loop(machine, choice_accept_keys(line), '0', line.key_case));
    for (std::size_t i = 0; i < line.option_keys.size(); ++i)
        if (line.option_keys[i].find(key) != std::string_view::npos)
            return i;
    return std::nullopt;
}

}  // namespace zuz::ui
