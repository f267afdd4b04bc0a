// Termination signals (SIGINT, SIGTERM, SIGHUP) during a headless run.
//
// A scripted run never waits for anything outside itself, so the signals
// are held back while it works and taken when the installer next waits for
// a key or pauses. A file being written is thus finished first; whatever is
// still open for writing then is dropped (before_dying), so that a drive
// keeps its old file and nothing of the new one. The process then dies of
// the signal, as the shell expects. A signal that was ignored when the
// guard began stays ignored.
//
// One guard at a time: the signal mask belongs to the whole process.
#pragma once

#include <csignal>
#include <functional>

namespace zuz::frontend {

class TerminationGuard {
public:
    explicit TerminationGuard(std::function<void()> before_dying);
    ~TerminationGuard();
    TerminationGuard(const TerminationGuard&) = delete;
    TerminationGuard& operator=(const TerminationGuard&) = delete;

    // Dies of a signal that came meanwhile, after before_dying; returns at
    // once when none came.
    void check();

private:
    std::function<void()> m_before_dying;
    sigset_t m_held{};
    sigset_t m_previous_mask{};
};

}  // namespace zuz::frontend
