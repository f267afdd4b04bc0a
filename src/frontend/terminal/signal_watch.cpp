#include "frontend/terminal/signal_watch.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>


namespace zuz::frontend::terminal {

namespace {

constexpr std::array<int, 3> termination_signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 6> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::size_t handled_count = termination_signals.size() + crash_signals.size() + 2;
constexpr std::size_t reset_capacity = 512;
constexpr std::size_t alternate_stack_size = 64 * 1024;

// Everything a handler may touch. A handler is entered with no way to reach
// an object, so this is the one piece of process-wide state; SignalWatch
// owns it while it lives.
struct HandlerState {
    int wake_read = -1;
    int wake_write = -1;
    int terminal_fd = -1;
    int output_fd = -1;
    // Set by the handlers; a lock-free atomic is safe in a handler, and an
    // exchange takes a flag without losing a signal that comes meanwhile.
    std::atomic<int> termination = 0;
    std::atomic<int> resized = 0;
    std::atomic<int> suspend = 0;
    bool have_modes = false;
    termios modes{};
    std::array<char, reset_capacity> reset{};
    volatile std::sig_atomic_t reset_length = 0;
    std::array<int, handled_count> signals{};
    std::array<struct sigaction, handled_count> previous{};
    std::size_t installed = 0;
    std::array<char, alternate_stack_size> alternate_stack{};
    stack_t previous_stack{};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal flags are safe in a handler");

HandlerState handler_state;

void wake()
{
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(handler_state.wake_write, &byte, 1);
    errno = saved_errno;
}

extern "C" void on_termination(int signal_number)
{
    handler_state.termination.store(signal_number);
    wake();
}

extern "C" void on_resize(int)
{
    handler_state.resized.store(1);
    wake();
}

extern "C" void on_suspend(int)
{
    handler_state.suspend.store(1);
    wake();
}

extern "C" void on_crash(int signal_number)
{
    // Only async-signal-safe calls from here on.
    const auto length = static_cast<std::size_t>(handler_state.reset_length);
    if (length > 0) {
        [[maybe_unused]] const ssize_t written = write(handler_state.output_fd, handler_state.reset.data(), length);
    }
    if (handler_state.have_modes)
        tcsetattr(handler_state.terminal_fd, TCSANOW, &handler_state.modes);
    // SA_RESETHAND has put back the default action; the raised signal is
    // delivered when the handler returns.
    raise(signal_number);
}

enum class WhenIgnored { keep_ignoring, catch_anyway };

void install(int signal_number, void (*handler)(int), int flags, WhenIgnored when_ignored)
{
    struct sigaction current {};
    // A signal ignored from the start (nohup, a background job) stays so.
    if (when_ignored == WhenIgnored::keep_ignoring && sigaction(signal_number, nullptr, &current) == 0
        && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    auto& state = handler_state;
    if (sigaction(signal_number, &action, &state.previous[state.installed]) == 0)
        state.signals[state.installed++] = signal_number;
}

}  // namespace

SignalWatch::SignalWatch(int terminal_fd, int output_fd)
{
    auto& state = handler_state;
    state.terminal_fd = terminal_fd;
    state.output_fd = output_fd;
    state.have_modes = tcgetattr(terminal_fd, &state.modes) == 0;
    state.termination.store(0);
    state.resized.store(0);
    state.suspend.store(0);
    state.reset_length = 0;
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        state.wake_read = fds[0];
        state.wake_write = fds[1];
    }

    // A stack of its own lets the crash handler run after a stack overflow.
    stack_t stack{};
    stack.ss_sp = state.alternate_stack.data();
    stack.ss_size = state.alternate_stack.size();
    sigaltstack(&stack, &state.previous_stack);

    state.installed = 0;
    for (const int signal_number : termination_signals)
        install(signal_number, on_termination, SA_RESTART, WhenIgnored::keep_ignoring);
    install(SIGWINCH, on_resize, SA_RESTART, WhenIgnored::catch_anyway);
    // Ignored where no shell can continue the process (an orphaned group).
    install(SIGTSTP, on_suspend, SA_RESTART, WhenIgnored::keep_ignoring);
    for (const int signal_number : crash_signals)
        install(signal_number, on_crash, SA_RESETHAND | SA_ONSTACK, WhenIgnored::keep_ignoring);
}

SignalWatch::~SignalWatch()
{
    auto& state = handler_state;
    for (std::size_t i = state.installed; i-- > 0;)
        sigaction(state.signals[i], &state.previous[i], nullptr);
    state.installed = 0;
    sigaltstack(&state.previous_stack, nullptr);
    state.reset_length = 0;
    if (state.wake_read >= 0)
        close(state.wake_read);
    if (state.wake_write >= 0)
        close(state.wake_write);
    state.wake_read = state.wake_write = -1;
}

void SignalWatch::set_crash_reset(std::string_view bytes)
{
    auto& state = handler_state;
    state.reset_length = 0;
    const std::size_t length = bytes.size() < reset_capacity ? bytes.size() : reset_capacity;
    if (length > 0)
        std::memcpy(state.reset.data(), bytes.data(), length);
    state.reset_length = static_cast<std::sig_atomic_t>(length);
}

int SignalWatch::wake_fd() const { return handler_state.wake_read; }

SignalWatch::Events SignalWatch::take_events()
{
    auto& state = handler_state;
    Events events;
    events.termination_signal = state.termination.load();
    events.resized = state.resized.exchange(0) != 0;
    events.suspend = state.suspend.exchange(0) != 0;
    // Every byte in the pipe comes with a flag, so a look at the flags tells
    // whether there is anything to read. Taken after the flags: a signal
    // that comes between leaves its flag for the next look.
    if (events.termination_signal != 0 || events.resized || events.suspend) {
        std::array<char, 64> drain{};
        while (read(state.wake_read, drain.data(), drain.size()) > 0) {
        }
    }
    return events;
}

void SignalWatch::restore_modes() const
{
    const auto& state = handler_state;
    if (state.have_modes)
        tcsetattr(state.terminal_fd, TCSANOW, &state.modes);
}

void SignalWatch::stop_process()
{
    // The default action for the moment, with SIGTSTP blocked until then so
    // that the one raised here is the one that stops.
    sigset_t block{};
    sigset_t previous_mask{};
    sigemptyset(&block);
    sigaddset(&block, SIGTSTP);
    sigprocmask(SIG_BLOCK, &block, &previous_mask);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &default_action, &ours);
    raise(SIGTSTP);
    sigset_t unblock{};
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    // Delivered here: the process stops until SIGCONT.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    handler_state.suspend.store(0);
}

}  // namespace zuz::frontend::terminal
