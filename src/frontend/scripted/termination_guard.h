// Termination signals (SIGINT, SIGTERM, SIGHUP) during a headless run.
//
// A scripted run never waits for anything outside itself, so the signals
// are held back while it works and taken when the installer next waits for
// a key or pauses. A file being written is thus finished first; the run is
// then ended (whatever is still open for writing is dropped, so that a drive
// keeps its old file and nothing of the new one), the installer unwinds,
// and the process dies of the signal, as the shell expects. A signal that
// was ignored when the guard began stays ignored.
//
// One guard at a time: the signal mask belongs to the whole process.
#pragma once

#include <csignal>

namespace zuz::frontend {

class TerminationGuard {
public:
    TerminationGuard();
    ~TerminationGuard();
    TerminationGuard(const TerminationGuard&) = delete;
    TerminationGuard& operator=(const TerminationGuard&) = delete;

    // The signal that came meanwhile, taken; 0 when none came. Never waits.
    int take_signal();

private:
    sigset_t m_held{};
    sigset_t m_previous_mask{};
};

}  // namespace zuz::frontend
