#include "frontend/scripted/termination_guard.h"

#include <ctime>

#include "frontend/die_of_signal.h"

namespace zuz::frontend {

namespace {

constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP};

bool ignored(int signal_number)
{
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

TerminationGuard::TerminationGuard(std::function<void()> before_dying) : m_before_dying(std::move(before_dying))
{
    sigemptyset(&m_held);
    for (const int signal_number : termination_signals)
        if (!ignored(signal_number))
            sigaddset(&m_held, signal_number);
    sigprocmask(SIG_BLOCK, &m_held, &m_previous_mask);
}

// A signal still held now takes its course once it is let through.
TerminationGuard::~TerminationGuard() { sigprocmask(SIG_SETMASK, &m_previous_mask, nullptr); }

void TerminationGuard::check()
{
    const timespec no_wait{};
    const int signal_number = sigtimedwait(&m_held, nullptr, &no_wait);
    if (signal_number <= 0)
        return;
    if (m_before_dying)
        m_before_dying();
    die_of_signal(signal_number);
}

}  // namespace zuz::frontend
