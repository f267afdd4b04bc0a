// Signals while the terminal is taken over.
//
// SIGINT, SIGTERM and SIGHUP only note the signal and wake the key loop
// through a pipe; the loop puts the terminal back and ends the run, and the
// process then dies of the same signal, so the shell sees the usual status. SIGWINCH wakes the loop to
// fit the screen to the new size. SIGTSTP (Ctrl+Z) wakes the loop too, which
// gives the terminal back, stops the process, and takes the terminal over
// again when the shell continues it. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGQUIT) cannot wait for the loop: its handler does only what is
// safe inside a signal handler (write the bytes that leave the full-screen
// mode, put the terminal modes back) and raises the signal again.
//
// A signal that was ignored when the watch began stays ignored; a hang-up
// then shows as the end of input instead.
//
// One watch at a time: the handlers can reach only process-wide state, which
// this file keeps to itself.
#pragma once

#include <string_view>

namespace zuz::frontend::terminal {

class SignalWatch {
public:
    // Records the modes of terminal_fd as they are now, to put back on a
    // crash, and installs the handlers.
    SignalWatch(int terminal_fd, int output_fd);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // What a crash handler writes to output_fd to leave the full-screen mode.
    void set_crash_reset(std::string_view bytes);

    // Readable when a signal has come; poll it beside the terminal.
    int wake_fd() const;

    struct Events {
        int termination_signal = 0;  // 0: none
        bool resized = false;
        bool suspend = false;
    };
    Events take_events();

    // Puts the terminal modes back as they were when the watch began.
    void restore_modes() const;

    // Stops the process as SIGTSTP would have; returns once it continues.
    void stop_process();
};

}  // namespace zuz::frontend::terminal
