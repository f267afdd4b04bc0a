/*
 * Shows a menu from its table, waits for an accepted key and runs the matching action, pass after
 * pass until one says leave. Drawing, accept set and key lookup walk the same items, so an item's
 * index ties together its row, keys and action.
 */
#include "ui/hotkey_menu.h"

#include "platform/ascii.h"
#include "ui/screen_conventions.h"

namespace zuz::ui {

void draw_hotkey_menu(Machine& machine, const HotkeyMenu& menu)
{
    platform::Screen& screen = machine.screen;
    set_normal(machine);
    screen.clear();
    for (const MenuText& text : menu.normal_texts) {
        screen.move_cursor(text.column, text.row);
        screen.write(text.text);
    }
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        screen.move_cursor(5, menu_item_row(i));
        screen.write(menu.items[i].label);
    }
    // The bright digits and letters overwrite cells of the labels, so the labels must already be
    // on the screen.
    set_bright(machine);
    screen.move_cursor(1, 1);
    screen.write(menu.title);
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        screen.move_cursor(5, menu_item_row(i));
        screen.put_char(static_cast<std::uint8_t>(menu.items[i].digit));
    }
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        screen.move_cursor(menu.items[i].letter_column, menu_item_row(i));
        screen.put_char(static_cast<std::uint8_t>(menu.items[i].letter));
    }
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        if (menu.items[i].value.empty())
            continue;
        screen.move_cursor(menu_value_column, menu_item_row(i));
        screen.print("%s", {std::string_view(menu.items[i].value).substr(0, menu_value_width)});
    }
    screen.move_cursor(1, status_row);
    screen.write(menu.prompt);
}

std::string menu_accept_keys(std::span<const MenuItem> items)
{
    std::string keys;
    for (const MenuItem& item : items) {
        keys += item.digit;
        keys += platform::ascii_upper(item.letter);
        keys += item.also_keys;
    }
    keys += "0\r ";
    return keys;
}

std::optional<std::size_t> menu_item_for_key(std::span<const MenuItem> items, std::uint8_t key)
{
    const char c = static_cast<char>(key);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        // The first match wins: a key shared by two items chooses the earlier one, and an item
        // naming 0 would take it from the leaving keys.
        if (c == item.digit || c == platform::ascii_upper(item.letter) ||
            item.also_keys.find(c) != std::string_view::npos)
            return i;
    }
    return std::nullopt;
}

MenuStep hotkey_menu_pass(Machine& machine, const HotkeyMenu& menu)
{
    draw_hotkey_menu(machine, menu);
    const std::uint8_t key = selection_loop(machine, menu_accept_keys(menu.items));
    if (machine.keyboard.gone())
        return MenuStep::leave;
    const std::optional<std::size_t> chosen = menu_item_for_key(menu.items, key);
    // A chosen item without an action leaves the menu; it does not fall back to on_leave_key.
    const std::function<MenuStep()>& action = chosen ? menu.items[*chosen].action : menu.on_leave_key;
    return action ? action() : MenuStep::leave;
}

void run_hotkey_menu(Machine& machine, const std::function<HotkeyMenu()>& build)
{
    // The built menu lives until the whole condition is evaluated, so its action can run from it.
    // The second test stops a redraw when the keyboard went during an action that returned stay.
    while (hotkey_menu_pass(machine, build()) == MenuStep::stay && !machine.keyboard.gone()) {
    }
}

}  // namespace zuz::ui
