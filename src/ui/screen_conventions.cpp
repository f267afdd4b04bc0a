/*
 * Turns key presses into menu and prompt answers and writes the messages of the status line.
 * Answers pass through answer_loop, which shows the default and calls read_key until the caller's
 * set accepts the key or the keyboard is gone; selection_loop and yes_no_answer add the default to
 * show and the colour to leave. Messages pass through write_message, whose callers then wait and
 * restore the normal colour. The screen's cursor and current attribute carry over from call to
 * call, so moving, clearing, colouring and writing must keep their order.
 */
#include "ui/screen_conventions.h"

#include "platform/ascii.h"

namespace zuz::ui {

namespace {

constexpr int beep_frequency_hz = 800;
constexpr int beep_length_ms = 500;

bool accepts(std::string_view accept, std::uint8_t key)
{
    // Zero is refused before the search, so even a set holding a zero character could not match a
    // key that means nothing.
    return key != 0 && accept.find(static_cast<char>(key)) != std::string_view::npos;
}

}  // namespace

void set_normal(Machine& machine) { machine.screen.set_attribute(normal_colour); }
void set_bright(Machine& machine) { machine.screen.set_attribute(bright_colour); }

std::uint8_t key_filter(Machine& machine, std::uint8_t byte)
{
    if (byte != 0)
        return byte;
    // With no scan code pending the value is 0, which is neither F1 nor F7, so the lone zero byte
    // stays 0.
    const std::uint8_t scan = machine.keyboard.read_pending_byte().value_or(0);
    return (scan == platform::scan::f1 || scan == platform::scan::f7) ? '0' : 0;
}

std::uint8_t read_key(Machine& machine, KeyCase key_case)
{
    std::uint8_t byte = machine.keyboard.read_byte();
    // Upper-casing comes before the filter and so touches the first byte only; the scan code is
    // compared as read.
    if (key_case == KeyCase::upper)
        byte = static_cast<std::uint8_t>(platform::ascii_upper(static_cast<char>(byte)));
    return key_filter(machine, byte);
}

void beep(Machine& machine)
{
    machine.clock.tone_on(beep_frequency_hz);
    machine.clock.wait_ms(beep_length_ms);
    machine.clock.tone_off();
}

void pause(Machine& machine, int delay_ms) { machine.clock.wait_ms(delay_ms); }

void status_prompt(Machine& machine, std::string_view text)
{
    machine.screen.move_cursor(1, status_row);
    machine.screen.clear_to_end_of_line();
    set_bright(machine);
    machine.screen.write(text);
}

std::uint8_t answer_loop(Machine& machine, std::string_view accept, std::string_view shown_default,
                         KeyCase key_case)
{
    // Starting from the refused 0 puts the default on the screen before the first key is read.
    std::uint8_t key = 0;
    while (!accepts(accept, key) && !machine.keyboard.gone()) {
        machine.screen.write(shown_default);
        key = read_key(machine, key_case);
    }
    return key;
}

std::uint8_t selection_loop(Machine& machine, std::string_view accept, char default_digit, KeyCase key_case)
{
    // There is no terminator, so the view below takes its length from the array: '3' writes "3\b".
    const char shown[] = {default_digit, '\b'};
    const std::uint8_t key = answer_loop(machine, accept, std::string_view(shown, sizeof shown), key_case);
    set_normal(machine);
    return key;
}

int yes_no_answer(Machine& machine, std::string_view yes, std::string_view no, AfterAnswer after)
{
    const std::string accept = std::string(yes) + std::string(no);
    const std::uint8_t key = answer_loop(machine, accept, "Yes\b\b\b");
    if (after == AfterAnswer::set_normal)
        set_normal(machine);
    // With the usual keys the accept set is "Y\r N0", so F1, which arrives as '0', ends the loop
    // and gives 0 here.
    return accepts(yes, key) ? 1 : 0;
}

int status_yes_no(Machine& machine, std::string_view question, std::string_view yes, std::string_view no,
                  AfterAnswer after)
{
    status_prompt(machine, question);
    return yes_no_answer(machine, yes, no, after);
}

void clear_status_line(Machine& machine)
{
    machine.screen.move_cursor(1, status_row);
    machine.screen.clear_to_end_of_line();
}

namespace {

void write_message(Machine& machine, std::string_view text, Beep sound, MessageColour colour)
{
    if (colour == MessageColour::bright) {
        status_prompt(machine, text);
    } else {
        clear_status_line(machine);
        machine.screen.write(text);
    }
    if (sound == Beep::yes)
        beep(machine);
}

}  // namespace

void transient_message(Machine& machine, std::string_view text, Beep sound, MessageColour colour)
{
    write_message(machine, text, sound, colour);
    pause(machine);
    set_normal(machine);
}

void acknowledged_message(Machine& machine, std::string_view text, Beep sound, MessageColour colour)
{
    write_message(machine, text, sound, colour);
    // The scan code is taken along with its zero byte, or the next prompt would read it as a key
    // of its own.
    if (machine.keyboard.read_byte() == 0)
        machine.keyboard.read_pending_byte();
    set_normal(machine);
}

}  // namespace zuz::ui
