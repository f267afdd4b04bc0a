/*
 * Shows the current settings as a menu and writes each answer straight back into them. Every
 * choice line has three tables that run in parallel: the marks to draw, the keys of each option
 * and the values to store, so an option's position ties its key to its value. The form copies the
 * settings into its items as text, so a changed value shows only in a form built after the change.
 * Port texts come from port_display, which reads the port's flags and line parameters.
 */
#include "devices/color_device_form.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_lists.h"
#include "devices/port_choice.h"
#include "devices/setting_line.h"
#include "state/session.h"

namespace zuz {

namespace {

using ui::BrightMark;
using ui::ChoiceLine;

// Columns count from 1, and each mark is placed to fit the stored text: "1 L" at 14 puts its L at
// 16, on the first letter of LANDSCAPE. When the text changes length, the marks behind the change
// must move with it.
constexpr std::array orientation_marks = {BrightMark{1, "Orientation:"}, BrightMark{14, "1 L"},
                                          BrightMark{27, "2 P"}};
constexpr std::array<std::string_view, 2> orientation_keys = {"1L", "2P"};
constexpr std::array<std::string_view, 2> orientation_values = {"LANDSCAPE", "PORTRAIT"};
constexpr ChoiceLine orientation_line{"               LANDSCAPE;   PORTRAIT:", orientation_marks,
                                      orientation_keys};

// Digits only: the A of the paper names is no key.
constexpr std::array paper_size_marks = {BrightMark{1, "Paper Size:"}, BrightMark{13, "1"}, BrightMark{18, "2"}};
constexpr std::array<std::string_view, 2> paper_size_keys = {"1", "2"};
constexpr std::array<std::string_view, 2> paper_size_values = {"A", "A4"};
constexpr ChoiceLine paper_size_line{"              A;   A4:", paper_size_marks, paper_size_keys,
                                     ui::KeyCase::as_typed};

// One key sets both fields, so text and number cannot disagree: 9 or N stores "N/A" together with
// 0.
struct Pens {
    std::string_view shown;
    std::int16_t count;  // 0: not applicable
};
constexpr std::array pens_marks = {
    BrightMark{1, "Pens:"}, BrightMark{7, "1"},  BrightMark{10, "2"}, BrightMark{13, "3"}, BrightMark{16, "4"},
    BrightMark{19, "5"},    BrightMark{22, "6"}, BrightMark{25, "7"}, BrightMark{28, "8"}, BrightMark{31, "9 N"},
};
constexpr std::array<std::string_view, 9> pens_keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9N"};
// In the order of pens_keys; "N/A" must stay ninth, where the key string "9N" stands.
constexpr std::array<Pens, 9> pens_values = {{
    {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}, {"N/A", 0},
}};
// The only line that ends without a colon.
constexpr ChoiceLine pens_line{"       ;  ;  ;  ;  ;  ;  ;  ;    /A", pens_marks, pens_keys};

// The F mark falls between the O and the second F of the stored "O F".
constexpr std::array form_feed_marks = {BrightMark{1, "Form Feed:"}, BrightMark{12, "1 O"}, BrightMark{18, "2"},
                                        BrightMark{21, "F"}, BrightMark{25, "3 N"}};
// O already picks ON, so OFF answers to its F instead.
constexpr std::array<std::string_view, 3> form_feed_keys = {"1O", "2F", "3N"};
constexpr std::array<std::string_view, 3> form_feed_values = {"ON", "OFF", "N/A"};
constexpr ChoiceLine form_feed_line{"              N;   O F;    /A:", form_feed_marks, form_feed_keys};

// Each letter can serve only one item: Port has P, so Paper Size takes S and Pens its e. The
// actions refer to the session and its settings, which must outlive the menu.
ui::HotkeyMenu form(Session& session)
{
    platform::Machine& machine = session.machine;
    InstallSettings& s = session.settings;
    std::vector<ui::MenuItem> items{
        {'1', "  -  ame", 9, 'N', std::string(s.device_name),
         ui::stay_after([&session] { device_class_menu(session); })},
        {'2', "  -  ort", 9, 'P', port_display(s), ui::stay_after([&session] { choose_port(session); })},
        {'3', "  -  rientation", 9, 'O', std::string(s.orientation),
         choice_line_action(machine, orientation_line, orientation_values,
                            [&s](std::string_view orientation) { s.orientation = orientation; })},
        {'4', "  - Paper  ize", 15, 'S', std::string(s.paper_size),
         choice_line_action(machine, paper_size_line, paper_size_values,
                            [&s](std::string_view size) { s.paper_size = size; })},
        {'5', "  - P ns", 10, 'e', std::string(s.pens),
         choice_line_action(machine, pens_line, pens_values, [&s](const Pens& pens) {
             s.pens = pens.shown;
             s.pen_count = pens.count;
         })},
        {'6', "  -  orm Feed", 9, 'F', std::string(s.form_feed),
         choice_line_action(machine, form_feed_line, form_feed_values,
                            [&s](std::string_view form_feed) { s.form_feed = form_feed; })},
    };
    return {.title = "Select Color Device", .items = std::move(items)};
}

}  // namespace

std::string port_display(const InstallSettings& s)
{
    std::string shown(s.port);
    // A path is shown unchanged, while a port such as LPT1 becomes "LPT1:".
    if (s.port_is_file != 1)
        shown += ':';
    // The sum starts from a std::string, so the commas and the parity letter are appended as
    // characters, not added as numbers. COM1 at 4800 with even parity, 7 data bits and 2 stop bits
    // gives "COM1:4800,E,7,2".
    if (s.port_is_serial == 1)
        shown += std::to_string(s.baud_rate) + ',' + s.parity + ',' + std::to_string(s.data_bits) + ',' +
                 std::to_string(s.stop_bits);
    return shown;
}

void select_color_device(Session& session)
{
    // A builder is passed, not a finished form, because the texts in a form are fixed when it is
    // built.
    ui::run_hotkey_menu(session.machine, [&session] { return form(session); });
}

}  // namespace zuz
