// The line front end: the installer as plain lines, one question at a time,
// for screen readers, serial lines, dumb terminals and editors' shell
// buffers.
//
// Whenever the installer waits for a key and no typed key is left, the
// front end prints what changed on the screen since it last printed (see
// LineView) and the prompt "keys> ", and reads one line. A line is keys in
// the words of a key script ("1", "Y", "<Esc>", "<F1>", "<Eject:A>", a
// comment after '#'), so a line run is a key script typed by hand; a line
// with nothing on it is <Enter>. A line that is not a key script, or that
// takes out a diskette where there is none, is told why and asked again,
// with no key taken. The keys of one line go in one
// after another; the screens between them are not printed.
//
// Before a pause the screen is printed as well, and the pause takes its
// real time; a beep is the terminal's bell (BEL), and its tone is not
// waited out while keys of the line are still to come. Nothing but text,
// newlines and BEL is written: no escape sequence, no terminal mode
// changed. Where input is not a terminal, the lines read are printed after
// the prompt, as a terminal would have echoed them.
//
// SIGINT, SIGTERM and SIGHUP, held back by the launcher while the run
// works, are taken while the front end waits for a line or a pause runs:
// the run then ends as a headless run does on a signal.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/launcher/front_end.h"
#include "frontend/launcher/key_script.h"
#include "frontend/line/line_view.h"

namespace zuz::frontend::line {

inline constexpr std::string_view prompt = "keys> ";

// The steps of one typed line: a blank line is <Enter>.
ParsedKeyScript typed_line_steps(std::string_view line);

class LineFrontEnd final : public FrontEnd {
public:
    using DiskHandler = std::function<void(char drive, DiskChange change)>;
    using SignalCheck = std::function<int()>;
    using StepCheck = std::function<std::string(const ScriptStep& step)>;
    enum class Echo { none, lines_read };

    // Reads lines from input_fd and prints to output_fd (both left open).
    // wake_fd, when not -1, is readable while a termination signal waits for
    // the signal check; the front end closes it.
    LineFrontEnd(int input_fd, int output_fd, int wake_fd, terminal::GlyphSet glyphs, Echo echo);
    ~LineFrontEnd() override;
    LineFrontEnd(const LineFrontEnd&) = delete;
    LineFrontEnd& operator=(const LineFrontEnd&) = delete;

    void set_disk_handler(DiskHandler handler) { m_disk_handler = std::move(handler); }
    // What is wrong with a step typed (a diskette step for a drive that has
    // no diskette); empty when it may be taken.
    void set_step_check(StepCheck check) { m_step_check = std::move(check); }
    // Takes the termination signal that came meanwhile; 0 when none did.
    void set_signal_check(SignalCheck check) { m_signal_check = std::move(check); }

    std::optional<platform::PcKey> next_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) override;
    void tone_on(const platform::Screen& screen, int frequency_hz) override;
    void tone_off() override {}
    void finish(const platform::Screen& screen) override;
    int ending_signal() const override { return m_signal; }

private:
    enum class Wake { input, signal, timeout };

    void print(std::string_view text);
    // Why the steps of a typed line are not taken; empty when they are.
    std::string refusal(const ParsedKeyScript& typed) const;
    Wake wait_for(int timeout_ms, bool watch_input);
    // Reads the next whole line into `line`; false at the end of input or
    // on a signal.
    bool read_line(std::string& line);

    int m_input_fd;
    int m_output_fd;
    int m_wake_fd;
    Echo m_echo;
    LineView m_view;
    std::deque<ScriptStep> m_pending;
    std::string m_read;  // bytes read past the last whole line
    bool m_input_ended = false;
    bool m_at_line_start = true;
    bool m_output_lost = false;
    int m_signal = 0;
    DiskHandler m_disk_handler;
    StepCheck m_step_check;
    SignalCheck m_signal_check;
};

// The line front end on standard input and output, its signals woken
// through a descriptor of its own; nullptr, with the reason, when it cannot
// be made.
std::unique_ptr<LineFrontEnd> open_line_front_end(std::string& reason);

}  // namespace zuz::frontend::line
