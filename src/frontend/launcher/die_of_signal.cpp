/*
 * Ends the process by a signal, restoring the default action before unblocking, since a pending
 * signal is delivered at once and would otherwise reach the old handler.
 */
#include "frontend/launcher/die_of_signal.h"

#include <csignal>
#include <cstdlib>

namespace zuz::frontend {

void die_of_signal(int signal_number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
    std::_Exit(128 + signal_number);
}

}  // namespace zuz::frontend
