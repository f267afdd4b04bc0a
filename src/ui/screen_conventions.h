// The ways every screen of the installer is drawn and answered: two colours
// on blue, the status line (row 25), hotkey menus, the selection loop with
// its default under the cursor, choice lines, yes/no prompts with the
// default Yes, transient and acknowledged messages, and the key reads.
//
// Keys are never echoed: an answer loop writes its default ("0\b",
// "Yes\b\b\b") before every read, so the default stays under the cursor
// whatever was pressed. F1 and F7 reach every loop as the 0 key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace zuz::ui {

using platform::Machine;

inline constexpr std::uint8_t normal_colour = 0x17;
inline constexpr std::uint8_t bright_colour = 0x1F;
inline constexpr int status_row = 25;
inline constexpr int pause_ms = 2000;

inline constexpr std::uint8_t key_enter = 0x0D;
inline constexpr std::uint8_t key_space = 0x20;
inline constexpr std::uint8_t key_backspace = 0x08;

void set_normal(Machine& machine);
void set_bright(Machine& machine);

// A zero byte announces an extended key: its scan code is read at once;
// F1 and F7 become '0', every other extended key 0. Other bytes pass.
std::uint8_t key_filter(Machine& machine, std::uint8_t byte);

enum class KeyCase { upper, as_typed };
// The standard key read: no echo, upper-cased (unless as_typed), filtered.
std::uint8_t read_key(Machine& machine, KeyCase key_case = KeyCase::upper);

// An 800 Hz tone for 500 ms.
void beep(Machine& machine);
// A wait without reading keys; keys typed meanwhile stay buffered.
void pause(Machine& machine, int delay_ms = pause_ms);

// Move to (1, 25), clear the line (in the current colour), set the bright
// colour, write the text. The cursor stands just after it.
void status_prompt(Machine& machine, std::string_view text);

// The answer loop under every menu and prompt: while the key is not in
// `accept`, write `shown_default` (text ending in backspaces that put the
// cursor back on the default) and read a key. Sets no colour. Enter and
// space are written in accept sets as themselves ("\r", " ").
std::uint8_t answer_loop(Machine& machine, std::string_view accept, std::string_view shown_default,
                         KeyCase key_case = KeyCase::upper);

// The selection loop: the answer loop with a default digit, then the
// normal colour.
std::uint8_t selection_loop(Machine& machine, std::string_view accept, char default_digit = '0',
                            KeyCase key_case = KeyCase::upper);

// Yes/no prompt at the cursor (the question is already written), showing
// "Yes\b\b\b". Returns 1 for a key of `yes`, 0 for one of `no`.
enum class AfterAnswer { set_normal, keep_colour };
int yes_no_answer(Machine& machine, std::string_view yes, std::string_view no,
                  AfterAnswer after = AfterAnswer::set_normal);
inline constexpr std::string_view yes_keys = "Y\r ";
inline constexpr std::string_view no_keys = "N0";

// Status-line prompt, then yes_no_answer with the usual keys.
int status_yes_no(Machine& machine, std::string_view question,
                  AfterAnswer after = AfterAnswer::set_normal);

// A message that needs no answer: status-line prompt, beep (when asked),
// two-second pause, normal colour.
enum class Beep { no, yes };
void transient_message(Machine& machine, std::string_view text, Beep sound = Beep::yes);

// Status-line prompt, beep (when asked), one key of any kind taken whole
// (an extended key with its scan code) without filtering, normal colour.
void acknowledged_message(Machine& machine, std::string_view text, Beep sound);

// A full-screen menu with items on every second row from row 4.
struct MenuItem {
    std::string_view label;  // starts with "  - ", written at column 5
    char digit;              // written bright at column 5
    int letter_column;       // where the hotkey letter goes
    char letter;             // as shown (may be lower case)
    std::string value = {};  // shown bright at column 40 when not empty
};
struct MenuText {
    int column;
    int row;
    std::string_view text;
};
struct HotkeyMenu {
    std::string_view title;
    std::span<const MenuItem> items;
    std::span<const MenuText> normal_texts = {};  // drawn before the labels
    std::string_view prompt = "Selection: ";
};
inline constexpr int menu_value_column = 40;
inline int menu_item_row(std::size_t index) { return 4 + 2 * static_cast<int>(index); }

// Draws the menu; leaves the cursor after the prompt, in the bright colour.
void draw_hotkey_menu(Machine& machine, const HotkeyMenu& menu);

// A pick list on the status line: the stored text in the normal colour, then
// bright marks over it, then the selection loop two columns after the text.
struct BrightMark {
    int column;
    std::string_view text;
};
struct ChoiceLine {
    std::string_view stored_text;
    std::span<const BrightMark> marks;
    std::string_view accept;
    KeyCase key_case = KeyCase::upper;
};
std::uint8_t choice_line(Machine& machine, const ChoiceLine& line);

}  // namespace zuz::ui
