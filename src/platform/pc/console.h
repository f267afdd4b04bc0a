// The PC console as the installer sees it: the keyboard buffer, the clock and
// the speaker, over a front end's ConsoleClient.
//
// The keyboard delivers bytes as DOS does: an extended key is a zero byte
// followed by its scan code. A whole key is taken from the client at a
// blocking read and its bytes queue here, so the scan code that follows a
// zero byte is there for the read without waiting. A read without waiting
// on an empty queue finds nothing: it never asks the front end.
//
// Once the client has said that no key will ever come, the keyboard is
// gone: every read answers at once with a zero byte and nothing after it
// (an extended key that means nothing), and every loop that reads keys
// looks at gone() and leaves with its "cancel" answer, so that the
// installer unwinds to its end without making any change it was not
// asked to make.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/pc/console_client.h"
#include "platform/pc/screen.h"

namespace zuz::platform {

class Keyboard {
public:
    Keyboard(const Screen& screen, ConsoleClient& client) : m_screen(screen), m_client(client) {}

    // Reads one byte without echo, waiting for a key if none is buffered.
    std::uint8_t read_byte();
    // Reads a buffered byte, if any, without waiting.
    std::optional<std::uint8_t> read_pending_byte();
    // No key will ever come.
    bool gone() const { return m_gone; }

private:
    const Screen& m_screen;
    ConsoleClient& m_client;
    std::deque<std::uint8_t> m_buffer;
    bool m_gone = false;
};

class Clock {
public:
    Clock(const Screen& screen, ConsoleClient& client) : m_screen(screen), m_client(client) {}

    void wait_ms(int delay_ms);
    void tone_on(int frequency_hz);
    void tone_off();
    bool tone_sounding() const { return m_tone_sounding; }

private:
    const Screen& m_screen;
    ConsoleClient& m_client;
    bool m_tone_sounding = false;
};

}  // namespace zuz::platform
