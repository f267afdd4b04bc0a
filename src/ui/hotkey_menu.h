// Full-screen hotkey menus: a title at (1, 1), items on every second row
// from row 4, each a digit and a label at column 5 with one letter of the
// label (or a blank the label leaves for it) bright as its hotkey, current
// values bright at column 40, and the selection prompt on the status line.
//
// A menu is a table of its items. The keys it takes follow from the table:
// every item's digit, its hotkey letter in upper case and any further keys
// it names, and Enter, space and 0 (F1 and F7 reach it as 0), which are the
// menu's leaving keys. Nothing else is accepted. A keyboard that is gone
// leaves every menu at once, without the leaving keys' action.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace zuz::ui {

using platform::Machine;

// What a menu does after an action: drawn again, or left.
enum class MenuStep { stay, leave };

struct MenuItem {
    char digit;                // written bright at column 5
    std::string label;         // starts with "  - ", written at column 5
    int letter_column;         // where the hotkey letter goes
    char letter;               // as shown (may be lower case); its upper case is a key
    std::string value = {};    // shown bright at column 40 when not empty
    std::function<MenuStep()> action = {};  // none: the item leaves the menu
    std::string_view also_keys = {};        // further keys that choose the item
};

// A normal-coloured text drawn before the labels (a help notice).
struct MenuText {
    int column;
    int row;
    std::string_view text;
};

struct HotkeyMenu {
    std::string_view title;
    std::vector<MenuItem> items;
    std::span<const MenuText> normal_texts = {};
    std::string_view prompt = "Selection: ";
    // What Enter, space and 0 do; none: they leave the menu.
    std::function<MenuStep()> on_leave_key = {};
};

inline constexpr int menu_value_column = 40;
// A value is cut at the right edge rather than wrapped onto the next row.
inline constexpr std::size_t menu_value_width = platform::Screen::columns - menu_value_column + 1;
inline int menu_item_row(std::size_t index) { return 4 + 2 * static_cast<int>(index); }

// An item action that runs a screen (or any action) and keeps the menu.
template <typename Action>
std::function<MenuStep()> stay_after(Action action)
{
    return [action] {
        action();
        return MenuStep::stay;
    };
}

// Draws the menu; leaves the cursor after the prompt, in the bright colour.
void draw_hotkey_menu(Machine& machine, const HotkeyMenu& menu);

// The menu's accept set: the digits, the upper-cased hotkey letters and the
// further keys of its items, then "0", Enter and space.
std::string menu_accept_keys(std::span<const MenuItem> items);

// The item a key chooses; nothing for a leaving key (or a key no item has).
std::optional<std::size_t> menu_item_for_key(std::span<const MenuItem> items, std::uint8_t key);

// One pass: draws the menu, runs the selection loop, sets the normal colour
// and carries out the chosen item's action (or the leaving keys' one).
MenuStep hotkey_menu_pass(Machine& machine, const HotkeyMenu& menu);

// Passes until one says leave. The menu is built afresh for every pass, so
// it always shows current values.
void run_hotkey_menu(Machine& machine, const std::function<HotkeyMenu()>& build);

}  // namespace zuz::ui
