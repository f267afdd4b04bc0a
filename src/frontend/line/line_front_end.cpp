/*
 * Runs the installer's keyboard and screen as a dialogue of lines over plain descriptors. A
 * request for a key is served from the queue of pending steps; when that is empty, the screen's
 * changes and the prompt are printed, a line is read, and its steps are checked as a whole before
 * they fill the queue. Reading and pausing share one poll, which also notices signals. A signal,
 * lost output or the end of input leaves a lasting mark, and once the buffered lines are used up
 * no more keys come.
 */
#include "frontend/line/line_front_end.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zuz::frontend::line {

namespace {

bool only_blanks(std::string_view line)
{
    // A carriage return counts as blank, so an empty line ended by CR LF is <Enter> too.
    return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

// A line read, as a terminal would have echoed it, with nothing in it that
// a terminal could take for a control.
std::string echoed(std::string_view line)
{
    std::string out;
    for (const char c : line) {
        if (c == '\r')
            continue;
        out += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return out + "\n";
}

}  // namespace

ParsedKeyScript typed_line_steps(std::string_view line)
{
    if (only_blanks(line)) {
        ParsedKeyScript enter;
        enter.steps.push_back(ScriptStep::key_step(platform::PcKey::ascii('\r'), 1));
        return enter;
    }
    return parse_key_script(line);
}

LineFrontEnd::LineFrontEnd(int input_fd, int output_fd, int wake_fd, terminal::GlyphSet glyphs, Echo echo)
    : m_input_fd(input_fd), m_output_fd(output_fd), m_wake_fd(wake_fd), m_echo(echo), m_view(glyphs)
{
}

LineFrontEnd::~LineFrontEnd()
{
    if (m_wake_fd >= 0)
        ::close(m_wake_fd);
}

void LineFrontEnd::print(std::string_view text)
{
    if (text.empty())
        return;
    // Noted before the loop, which uses up the text; the last character of an empty view must not
    // be read.
    m_at_line_start = text.back() == '\n';
    while (!text.empty() && !m_output_lost) {
        const ssize_t count = ::write(m_output_fd, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // The terminal is gone: its input ends too, and the run with it.
            m_output_lost = true;
            break;
        }
        // A write may take only part of the text; the rest goes out in the next round.
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::optional<platform::PcKey> LineFrontEnd::next_key(const platform::Screen& screen)
{
    // The screen is told once per call. After a refused line, or one with diskette steps alone,
    // only the prompt is printed again.
    bool asked = false;
    for (;;) {
        while (!m_pending.empty()) {
            // Diskette steps act when their turn comes, not when the line is read. With a key, an
            // eject and a key pending, this call returns the first key, and the next one ejects
            // before it returns the second.
            const ScriptStep step = m_pending.front();
            m_pending.pop_front();
            if (step.kind == ScriptStep::Kind::key)
                return step.key;
            if (m_disk_handler)
                m_disk_handler(step.drive, step.change);
        }
        if (!asked)
            print(m_view.changes(screen, Moment::key_awaited));
        asked = true;
        print(prompt);
        std::string line;
        if (!read_line(line)) {
            if (!m_at_line_start)
                print("\n");
            return std::nullopt;
        }
        if (m_echo == Echo::lines_read)
            print(echoed(line));
        // The newline that ended the input was echoed by the terminal and did not pass through
        // print, which last saw the prompt.
        m_at_line_start = true;
        ParsedKeyScript typed = typed_line_steps(line);
        if (const std::string error = refusal(typed); !error.empty()) {
            print(error + "; nothing was typed\n");
            continue;
        }
        m_pending.assign(typed.steps.begin(), typed.steps.end());
    }
}

std::string LineFrontEnd::refusal(const ParsedKeyScript& typed) const
{
    if (typed.error)
        return typed.error->message;
    // The first step refused turns down the whole line, so no earlier step of it has been carried
    // out.
    if (m_step_check)
        for (const ScriptStep& step : typed.steps)
            if (std::string error = m_step_check(step); !error.empty())
                return error;
    return {};
}

bool LineFrontEnd::read_line(std::string& line)
{
    for (;;) {
        // Buffered lines come before the end checks: when one read brings three lines, they are
        // handed out one per call, even if a signal has come since.
        if (const std::size_t end = m_read.find('\n'); end != std::string::npos) {
            line = m_read.substr(0, end);
            m_read.erase(0, end + 1);
            return true;
        }
        // The terminal is gone, or a signal ended the run: no more keys.
        if (m_output_lost || m_signal != 0)
            return false;
        if (m_input_ended) {
            // What was typed before the end still counts as a line.
            line = std::move(m_read);
            // A moved-from string has no promised content; cleared, it makes the next call report
            // the end instead of a line.
            m_read.clear();
            return !line.empty();
        }
        // No time limit here. After a signal wake the loop returns to the checks above, and waits
        // again if no signal was taken.
        if (wait_for(-1, true) != Wake::input)
            continue;
        std::array<char, 512> bytes{};
        const ssize_t count = ::read(m_input_fd, bytes.data(), bytes.size());
        if (count > 0)
            m_read.append(bytes.data(), static_cast<std::size_t>(count));
        else if (count == 0 || (errno != EINTR && errno != EAGAIN))
            m_input_ended = true;
    }
}

LineFrontEnd::Wake LineFrontEnd::wait_for(int timeout_ms, bool watch_input)
{
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    // The wake descriptor must take slot 0, as the test after the poll looks for it there. That
    // test comes before input, so a signal wins when both are ready.
    if (m_wake_fd >= 0)
        fds[count++] = {m_wake_fd, POLLIN, 0};
    if (watch_input)
        fds[count++] = {m_input_fd, POLLIN, 0};
    const int ready = ::poll(fds.data(), count, timeout_ms);
    if (ready == 0)
        return Wake::timeout;
    // An interrupted poll lands here as well, so this result does not prove a signal: callers look
    // at m_signal, which stays 0 if the check found none.
    if (ready < 0 || (m_wake_fd >= 0 && fds[0].revents != 0)) {
        if (m_signal_check)
            m_signal = m_signal_check();
        return Wake::signal;
    }
    return Wake::input;
}

void LineFrontEnd::wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding)
{
    if (tone_sounding && !m_pending.empty())
        return;
    if (!tone_sounding)
        print(m_view.changes(screen, Moment::pause));
    using clock = std::chrono::steady_clock;
    // A fixed end time lets a wait that was interrupted go on with only what is left of it.
    const auto until = clock::now() + std::chrono::milliseconds(delay_ms);
    while (m_signal == 0) {
        // Rounded up, so that 0.4 ms left waits 1 ms; rounded down it would be 0 and end the pause
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now()).count();
        if (left <= 0 || wait_for(static_cast<int>(left), false) == Wake::timeout)
            return;
    }
}

void LineFrontEnd::tone_on(const platform::Screen&, int) { print("\a"); }

void LineFrontEnd::finish(const platform::Screen& screen)
{
    print(m_view.changes(screen, Moment::pause));
    if (!m_at_line_start)
        print("\n");
}

std::unique_ptr<LineFrontEnd> open_line_front_end(std::string& reason)
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal_number);
    // Readable only while such a signal is held back and waiting.
    const int wake_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (wake_fd < 0) {
        reason = "cannot watch for signals for the line front end";
        return nullptr;
    }
    const terminal::GlyphSet glyphs =
        terminal::glyph_set_of_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    const LineFrontEnd::Echo echo = isatty(STDIN_FILENO) ? LineFrontEnd::Echo::none : LineFrontEnd::Echo::lines_read;
    // From here the front end owns wake_fd and closes it; standard input and output stay open.
    return std::make_unique<LineFrontEnd>(STDIN_FILENO, STDOUT_FILENO, wake_fd, glyphs, echo);
}

}  // namespace zuz::frontend::line
