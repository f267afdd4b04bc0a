// The ways every screen of the installer is answered: two colours on blue,
// the status line (row 25), the selection loop with its default under the
// cursor, yes/no prompts with the default Yes, transient and acknowledged
// messages, and the key reads. Hotkey menus (ui/hotkey_menu.h) and choice
// lines (ui/choice_line.h) are built on them.
//
// Keys are never echoed: an answer loop writes its default ("0\b",
// "Yes\b\b\b") before every read, so the default stays under the cursor
// whatever was pressed. F1 and F7 reach every loop as the 0 key.
#pragma once

#include <cstdint>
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
// space are written in accept sets as themselves ("\r", " "). Once the
// keyboard is gone it returns 0, which no accept set holds: every menu
// takes it as leaving, every yes/no prompt as no.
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

// Status-line prompt, then yes_no_answer with the given keys (the usual ones
// unless told). Used where the question is the whole status line; the main
// menu's closing questions too, since they cover its selection prompt.
int status_yes_no(Machine& machine, std::string_view question, std::string_view yes = yes_keys,
                  std::string_view no = no_keys, AfterAnswer after = AfterAnswer::set_normal);

// Status-line messages that need no answer. A message is bright as a rule;
// some are written in whatever colour an earlier prompt left (the colour
// current when it is shown), as the screens that show them say.
enum class Beep { no, yes };
enum class MessageColour { bright, current };

// Written from (1, 25) over a cleared line, then the beep (when asked), the
// two-second pause and the normal colour.
void transient_message(Machine& machine, std::string_view text, Beep sound = Beep::yes,
                       MessageColour colour = MessageColour::bright);

// The same line, the beep (when asked), then one key of any kind taken whole
// (an extended key with its scan code) without filtering, and the normal
// colour.
void acknowledged_message(Machine& machine, std::string_view text, Beep sound,
                          MessageColour colour = MessageColour::bright);

// Moves to (1, 25) and clears the line in the current colour, the colour
// left for what is written next.
void clear_status_line(Machine& machine);

}  // namespace zuz::ui
