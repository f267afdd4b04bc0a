// The interactive front end: the PC screen on the user's terminal, keys from
// its keyboard, real time for pauses and the terminal bell for the speaker.
//
// Keys are read from standard input as bytes and decoded here; the display
// only draws. While the installer computes, nothing is read: bytes
// typed meanwhile wait in the terminal's own buffer, and those already read
// wait decoded in the decoder, so no key is lost across a pause, a too-small
// window or a resize.
//
// While the window is too small to show the screen the run holds: no key is
// taken and no pause runs down, so nothing happens that the user cannot see
// (the title's two seconds go on from where they stopped once the window
// is large enough). A beep's tone is not waited out while more keys are
// already typed ahead: a paste into a full field rings once for each refused
// key instead of freezing the program for half a second each.
#include "frontend/terminal/terminal_front_end.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "frontend/terminal/key_decoder.h"
#include "frontend/terminal/signal_watch.h"
#include "frontend/terminal/terminal_display.h"

namespace zuz::frontend {

namespace {

using terminal::KeyDecoder;
using terminal::SignalWatch;
using terminal::TerminalDisplay;

// Long enough for a key's sequence to arrive whole over a slow link, short
// enough that a lone Esc does not feel stuck.
constexpr int escape_delay_ms = 100;

class TerminalFrontEnd final : public FrontEnd {
public:
    TerminalFrontEnd(std::unique_ptr<SignalWatch> signals, std::unique_ptr<TerminalDisplay> display,
                     KeyDecoder decoder)
        : m_signals(std::move(signals)), m_display(std::move(display)), m_decoder(std::move(decoder))
    {
    }

    std::optional<platform::PcKey> next_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) override;
    void tone_on(const platform::Screen& screen, int frequency_hz) override;
    void tone_off() override {}
    void finish(const platform::Screen& screen) override;
    int ending_signal() const override { return m_signal; }

private:
    enum class Wake { signal, input, timeout };

    void present(const platform::Screen& screen);
    Wake wait_for(int timeout_ms, bool watch_input);
    void handle_signals(const platform::Screen& screen);
    bool keys_typed_ahead();
    bool window_too_small() const;
    // Reads what the terminal has sent; false when it will send no more.
    bool read_input();

    std::unique_ptr<SignalWatch> m_signals;
    std::unique_ptr<TerminalDisplay> m_display;
    KeyDecoder m_decoder;
    bool m_input_closed = false;
    bool m_too_small = false;
    int m_signal = 0;
};

void TerminalFrontEnd::present(const platform::Screen& screen)
{
    if (!m_display->taken_over()) {
        m_display->take_over();
        m_signals->set_crash_reset(m_display->reset_sequence());
    }
    m_display->present(screen);
}

std::optional<platform::PcKey> TerminalFrontEnd::next_key(const platform::Screen& screen)
{
    present(screen);
    m_too_small = window_too_small();
    for (;;) {
        handle_signals(screen);
        if (m_input_closed)
            return std::nullopt;
        if (!m_too_small) {
            if (auto key = m_decoder.take_key())
                return key;
        }
        const int timeout_ms = !m_too_small && m_decoder.needs_more() ? escape_delay_ms : -1;
        switch (wait_for(timeout_ms, !m_too_small)) {
        case Wake::timeout:
            m_decoder.expire();
            break;
        case Wake::input:
            if (!read_input())
                m_input_closed = true;
            break;
        case Wake::signal:
            break;
        }
    }
}

void TerminalFrontEnd::wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding)
{
    present(screen);
    m_too_small = window_too_small();
    using clock = std::chrono::steady_clock;
    auto left = std::chrono::milliseconds(delay_ms) + clock::duration::zero();
    auto last = clock::now();
    for (;;) {
        const auto now = clock::now();
        if (!m_too_small)
            left -= now - last;
        last = now;
        handle_signals(screen);
        if (m_input_closed)
            return;  // the next key read ends the run
        if (!m_too_small && (left <= clock::duration::zero() || (tone_sounding && keys_typed_ahead())))
            return;
        // Keys are not read here: they wait for the next key read.
        const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        wait_for(m_too_small ? -1 : static_cast<int>(left_ms), false);
    }
}

void TerminalFrontEnd::tone_on(const platform::Screen& screen, int)
{
    present(screen);
    m_display->bell();
}

void TerminalFrontEnd::finish(const platform::Screen& screen)
{
    // Where the terminal has no separate full-screen buffer, the last screen
    // is what the user is left with; where it has one, leaving it brings the
    // user's own screen back, and the last screen would never be seen.
    if (m_display->taken_over() && !m_display->restores_screen())
        m_display->present(screen);
    m_display->close();
    m_signals->restore_modes();
    // The terminal is the user's again: a crash from here on leaves it be.
    m_signals->set_crash_reset({});
}

TerminalFrontEnd::Wake TerminalFrontEnd::wait_for(int timeout_ms, bool watch_input)
{
    std::array<pollfd, 2> fds{};
    fds[0] = {m_signals->wake_fd(), POLLIN, 0};
    // Without POLLIN the terminal still reports a hang-up.
    fds[1] = {STDIN_FILENO, static_cast<short>(watch_input ? POLLIN : 0), 0};
    const nfds_t count = m_input_closed ? 1 : 2;
    const int ready = poll(fds.data(), count, timeout_ms);
    if (ready < 0)
        return Wake::signal;  // interrupted: look at the signals again
    if (ready == 0)
        return Wake::timeout;
    if (fds[0].revents != 0)
        return Wake::signal;
    if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !watch_input) {
        m_input_closed = true;
        return Wake::signal;
    }
    return Wake::input;
}

bool TerminalFrontEnd::keys_typed_ahead()
{
    if (m_decoder.has_key() || m_decoder.needs_more())
        return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

bool TerminalFrontEnd::read_input()
{
    std::array<char, 256> bytes{};
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, bytes.data(), bytes.size());
        if (count > 0) {
            m_decoder.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)));
            return true;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            return true;
        return false;  // end of input, or the terminal is gone
    }
}

void TerminalFrontEnd::handle_signals(const platform::Screen& screen)
{
    if (m_signal != 0)
        return;
    auto events = m_signals->take_events();
    if (events.termination_signal != 0) {
        // The terminal is put back at once; the run then unwinds, and the
        // launcher dies of the signal once it has closed everything.
        m_display->close();
        m_signals->restore_modes();
        m_signals->set_crash_reset({});
        m_signal = events.termination_signal;
        m_input_closed = true;
        return;
    }
    if (events.suspend) {
        m_signals->set_crash_reset({});
        m_display->suspend();
        m_signals->restore_modes();
        m_signals->stop_process();
        m_display->resume();
        m_signals->set_crash_reset(m_display->reset_sequence());
        // The window may have changed meanwhile.
        events.resized = true;
    }
    if (events.resized) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
            m_display->resize(size.ws_col, size.ws_row);
        present(screen);
        m_too_small = window_too_small();
    }
}

// The display knows the size: the terminal's at the start, then as each
// SIGWINCH reported it.
bool TerminalFrontEnd::window_too_small() const
{
    return m_display->columns() < terminal::minimum_terminal_columns
        || m_display->rows() < terminal::minimum_terminal_rows;
}

}  // namespace

namespace {

constexpr std::string_view hint = "; use --line for plain lines, or --keys FILE for a run without a terminal";

TerminalRefusal unavailable_reason(std::string& reason)
{
    if (isatty(STDIN_FILENO) == 0) {
        reason = std::string("standard input is not a terminal") + std::string(hint);
        return TerminalRefusal::not_a_terminal;
    }
    if (isatty(STDOUT_FILENO) == 0) {
        reason = std::string("standard output is not a terminal") + std::string(hint);
        return TerminalRefusal::not_a_terminal;
    }
    const char* type = std::getenv("TERM");
    if (type == nullptr || type[0] == '\0')
        reason = "TERM is not set, so the terminal type is unknown";
    else if (std::string_view(type) == "dumb")
        reason = "the terminal (TERM=dumb) cannot show a full screen";
    else
        return TerminalRefusal::none;
    return TerminalRefusal::no_full_screen;
}

}  // namespace

std::unique_ptr<FrontEnd> open_terminal_front_end(std::string& reason, TerminalRefusal& refusal)
{
    reason.clear();
    refusal = unavailable_reason(reason);
    if (refusal != TerminalRefusal::none)
        return nullptr;
    auto signals = std::make_unique<SignalWatch>(STDIN_FILENO, STDOUT_FILENO);
    auto display = TerminalDisplay::open(stdout, stdin, nullptr,
                                         terminal::colour_request_of_environment(std::getenv("NO_COLOR"),
                                                                                 std::getenv("COLORTERM")),
                                         terminal::glyph_set_of_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                                       std::getenv("LANG")));
    if (!display) {
        reason = std::string("no description of the terminal type \"") + std::getenv("TERM") + "\" (TERM) is installed";
        refusal = TerminalRefusal::no_full_screen;
        return nullptr;
    }
    // The description the display has just read is the one in use.
    KeyDecoder decoder(display->key_sequences());
    return std::make_unique<TerminalFrontEnd>(std::move(signals), std::move(display), std::move(decoder));
}

}  // namespace zuz::frontend
