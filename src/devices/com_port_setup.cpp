/*
 * Edits the one set of serial parameters in the session's settings through a menu of five choice
 * lines. Each line pairs its keys with its values by position, and the chosen value is stored at
 * once, so leaving the menu keeps every change made before. The menu's texts are copies of the
 * settings, which is why com_port_setup passes a function that builds the menu and not a finished
 * one.
 */
#include "devices/com_port_setup.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/setting_line.h"
#include "state/session.h"

namespace zuz {

namespace {

using ui::BrightMark;
using ui::ChoiceLine;
using ui::KeyCase;

// Each digit falls two columns before its rate: the 1 is at 7 and 9600 starts at 9, the 6 is at 46
// and 300 starts at 48. The stored text is split in two literals, and the blank that ends the
// first counts towards these columns.
constexpr std::array baud_marks = {
    BrightMark{1, "Baud:"}, BrightMark{7, "1"},  BrightMark{15, "2"}, BrightMark{23, "3"}, BrightMark{31, "4"},
    BrightMark{39, "5"},    BrightMark{46, "6"}, BrightMark{53, "7"}, BrightMark{60, "8"}, BrightMark{67, "9"},
};
constexpr std::array<std::string_view, 9> baud_keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
// In key order, so key 3 picks 2400. The type holds at most 32767; a rate such as 38400 would need
// a wider one here and in the action that stores it.
constexpr std::array<std::int16_t, 9> baud_values = {9600, 4800, 2400, 1200, 600, 300, 150, 110, 75};
constexpr ChoiceLine baud_line{"        9600;   4800;   2400;   1200;   600; "
                               "  300;   150;   110;   75:",
                               baud_marks, baud_keys, KeyCase::as_typed};

// The name is what the menu shows; the letter is what port_display puts among the port's
// parameters.
struct Parity {
    std::string_view name;
    char letter;
};
// Each mark rewrites the first letter of its word in place: "2 E" at 17 ends at 19, where EVEN
// starts.
constexpr std::array parity_marks = {BrightMark{1, "Parity:"}, BrightMark{9, "1 N"}, BrightMark{17, "2 E"},
                                     BrightMark{25, "3 O"}};
constexpr std::array<std::string_view, 3> parity_keys = {"1N", "2E", "3O"};
constexpr std::array<Parity, 3> parity_values = {{{"NONE", 'N'}, {"EVEN", 'E'}, {"ODD", 'O'}}};
constexpr ChoiceLine parity_line{"          NONE;   EVEN;   ODD:", parity_marks, parity_keys};

// The data and stop bits lines hold their label and digits in full; the
// marks only turn them bright.
constexpr std::array data_bits_marks = {BrightMark{1, "Data Bits:"}, BrightMark{12, "1"}, BrightMark{22, "2"}};
// Shared by the data and stop bits lines; these are option numbers, not bit counts.
constexpr std::array<std::string_view, 2> two_digit_keys = {"1", "2"};
// Key 1 picks 7 bits and key 2 picks 8, so the digits 7 and 8 themselves are no keys of this line.
constexpr std::array<std::int16_t, 2> data_bits_values = {7, 8};
constexpr ChoiceLine data_bits_line{"Data Bits: 1 7 bits; 2 8 bits:", data_bits_marks, two_digit_keys,
                                    KeyCase::as_typed};

constexpr std::array stop_bits_marks = {BrightMark{1, "Stop Bits:"}, BrightMark{12, "1"}, BrightMark{21, "2"}};
// Here the option number and the value happen to be equal, but the value still comes from this
// table.
constexpr std::array<std::int16_t, 2> stop_bits_values = {1, 2};
constexpr ChoiceLine stop_bits_line{"Stop Bits: 1 1 bit; 2 2 bits:", stop_bits_marks, two_digit_keys,
                                    KeyCase::as_typed};

// The F of OFF fills the gap the stored word leaves for it.
constexpr std::array xon_xoff_marks = {BrightMark{1, "XON/XOFF:"}, BrightMark{11, "1 O"}, BrightMark{17, "2"},
                                       BrightMark{20, "F"}};
// Both words begin with O, which goes to ON; OFF is picked with F.
constexpr std::array<std::string_view, 2> xon_xoff_keys = {"1O", "2F"};
constexpr std::array<std::string_view, 2> xon_xoff_values = {"ON", "OFF"};
constexpr ChoiceLine xon_xoff_line{"XON/XOFF: 1 ON; 2 O F:", xon_xoff_marks, xon_xoff_keys};

ui::HotkeyMenu setup_menu(Session& session, std::string_view title)
{
    platform::Machine& machine = session.machine;
    InstallSettings& s = session.settings;
    std::vector<ui::MenuItem> items{
        {'1', "  -  aud Rate", 9, 'B', std::to_string(s.baud_rate),
         choice_line_action(machine, baud_line, baud_values, [&s](std::int16_t baud) { s.baud_rate = baud; })},
        {'2', "  -  arity", 9, 'P', std::string(s.parity_name),
         choice_line_action(machine, parity_line, parity_values, [&s](const Parity& parity) {
             // Both fields change together, as the menu shows one and the port text uses the
             // other.
             s.parity_name = parity.name;
             s.parity = parity.letter;
         })},
        {'3', "  -  ata Bits (7 or 8)", 9, 'D', std::to_string(s.data_bits),
         choice_line_action(machine, data_bits_line, data_bits_values,
                            [&s](std::int16_t bits) { s.data_bits = bits; })},
        {'4', "  -  top Bits (1 or 2)", 9, 'S', std::to_string(s.stop_bits),
         choice_line_action(machine, stop_bits_line, stop_bits_values,
                            [&s](std::int16_t bits) { s.stop_bits = bits; })},
        {'5', "  -  ON/XOFF", 9, 'X', std::string(s.xon_xoff),
         choice_line_action(machine, xon_xoff_line, xon_xoff_values,
                            [&s](std::string_view flow) { s.xon_xoff = flow; })},
    };
    return {.title = title, .items = std::move(items)};
}

}  // namespace

void com_port_setup(Session& session, int port_number)
{
    // Built once and kept here until the menu ends, since setup_menu receives only a view of it.
    const std::string title = "COM" + std::to_string(port_number) + " Port Setup";
    ui::run_hotkey_menu(session.machine, [&session, &title] { return setup_menu(session, title); });
}

}  // namespace zuz
