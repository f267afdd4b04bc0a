// A menu item whose action is a choice line for one setting: the line's
// options each store a value, and the menu is drawn again whatever the
// answer. The form and the COM port setup are built of such items.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

#include "ui/choice_line.h"
#include "ui/hotkey_menu.h"

namespace zuz {

// `values` holds one value for each of the line's options; `store` writes
// the chosen one into the settings. Both the line and the values must
// outlive the menu (they are tables of the screen).
template <typename Value, std::size_t Count, typename Store>
std::function<ui::MenuStep()> choice_line_action(platform::Machine& machine, const ui::ChoiceLine& line,
                                                 const std::array<Value, Count>& values, Store store)
{
    return [&machine, &line, &values, store] {
        if (const std::optional<Value> value = ui::choose_value<Value>(machine, line, values))
            store(*value);
        return ui::MenuStep::stay;
    };
}

}  // namespace zuz
