#include "devices/device_lists.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "state/session.h"
#include "ui/hotkey_menu.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

// The prompt of both screens, spelled as they have always shown it.
constexpr std::string_view selection_prompt = "Selction: ";

struct DeviceClass {
    std::string_view title;
    std::string_view more_text;
};

constexpr std::array<DeviceClass, 3> device_classes = {{
    {"Printers", "More Printers"},
    {"Plotters", "More Plotters"},
    {"Film Recorders", "More Film Recorders"},
}};

// The hotkey of each line of a page, in order; a page holds one line each.
constexpr std::string_view line_hotkeys = "123456789ABCDEFGH";
constexpr std::size_t page_size = line_hotkeys.size();
constexpr char more_key = 'M';
constexpr int first_line_row = 4;
constexpr int more_row = 22;

// A page puts its lines on consecutive rows, each key bright with its
// hyphen ("1 -") and the device's name in the normal colour after it. The
// screen is cleared in the bright colour, so its blanks are bright too.
void draw_list_page(platform::Machine& machine, const DeviceClass& device_class,
                    std::span<const DeviceEntry> page, bool more)
{
    platform::Screen& screen = machine.screen;
    ui::set_bright(machine);
    screen.clear();
    screen.write(device_class.title);
    for (std::size_t line = 0; line < page.size(); ++line) {
        screen.move_cursor(5, first_line_row + static_cast<int>(line));
        screen.print("%c -", {line_hotkeys[line]});
    }
    if (more) {
        screen.move_cursor(5, more_row);
        screen.write("M - ");
    }
    ui::set_normal(machine);
    if (more)
        screen.write(device_class.more_text);
    for (std::size_t line = 0; line < page.size(); ++line) {
        screen.move_cursor(9, first_line_row + static_cast<int>(line));
        screen.write(page[line].display_name);
    }
    ui::set_bright(machine);
    screen.move_cursor(1, ui::status_row);
    screen.write(selection_prompt);
}

std::string page_accept_keys(std::size_t line_count, bool more)
{
    std::string keys(line_hotkeys.substr(0, line_count));
    if (more)
        keys += more_key;
    keys += "0\r ";
    return keys;
}

}  // namespace

void device_list(Session& session, int class_number)
{
    assert(class_number >= 1 && class_number <= static_cast<int>(device_classes.size()));
    platform::Machine& machine = session.machine;
    const DeviceClass& device_class = device_classes[static_cast<std::size_t>(class_number - 1)];
    const std::span<const DeviceEntry> devices = device_class_entries(class_number).subspan(1);

    // More turns forward only; the last page offers no More, so its keys
    // either pick or back out.
    for (std::size_t first = 0; first < devices.size(); first += page_size) {
        const std::size_t remaining = devices.size() - first;
        const std::span<const DeviceEntry> page = devices.subspan(first, std::min(remaining, page_size));
        const bool more = remaining > page_size;
        draw_list_page(machine, device_class, page, more);
        const char key = static_cast<char>(ui::selection_loop(machine, page_accept_keys(page.size(), more)));
        if (key == more_key)
            continue;
        const std::size_t line = line_hotkeys.substr(0, page.size()).find(key);
        if (line != std::string_view::npos)
            set_device_from_catalogue(session.settings, page[line].device_code);
        return;
    }
}

void device_class_menu(Session& session)
{
    const auto list = [&session](int class_number) {
        return [&session, class_number] {
            device_list(session, class_number);
            return ui::MenuStep::leave;
        };
    };
    const ui::HotkeyMenu menu{
        .title = "Device Class",
        .items = {{'1', "  -  rinters", 9, 'P', {}, list(1)},
                  {'2', "  - P otters", 10, 'l', {}, list(2)},
                  {'3', "  -  ilm Recorders", 9, 'F', {}, list(3)}},
        .prompt = selection_prompt,
    };
    ui::hotkey_menu_pass(session.machine, menu);
    session.machine.screen.clear();
}

}  // namespace zuz
