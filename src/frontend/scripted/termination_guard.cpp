/*
 * Blocks the termination signals for the guard's lifetime and polls for a pending one. The
 * constructor fills m_held, which take_signal() reads, and saves the old mask, which the
 * destructor restores.
 */
#include "frontend/scripted/termination_guard.h"

#include <ctime>

namespace zuz::frontend {

namespace {

constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP};

bool ignored(int signal_number)
{
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

TerminationGuard::TerminationGuard()
{
    sigemptyset(&m_held);
    for (const int signal_number : termination_signals)
        if (!ignored(signal_number))
            sigaddset(&m_held, signal_number);
    sigprocmask(SIG_BLOCK, &m_held, &m_previous_mask);
}

// A signal still held now takes its course once it is let through.
TerminationGuard::~TerminationGuard() { sigprocmask(SIG_SETMASK, &m_previous_mask, nullptr); }

int TerminationGuard::take_signal()
{
    const timespec no_wait{};
    // A zero timeout makes this a poll. Taking a signal removes it from the pending ones, so
    // unblocking later does not deliver it again.
    const int signal_number = sigtimedwait(&m_held, nullptr, &no_wait);
    return signal_number > 0 ? signal_number : 0;
}

}  // namespace zuz::frontend
