// The console client of one run: joins a front end to the emulated PC and
// writes the transcript and the key record as the installer waits, pauses
// and beeps.
//
// When the front end can give no more keys, the installer cannot go on: the
// run is ended here, with the last screen in the transcript, the front end
// finished and the process ended through the launcher's end_process. No
// exception ever reaches the installer.
#pragma once

#include <functional>

#include "frontend/front_end.h"
#include "frontend/key_record.h"
#include "frontend/key_script.h"
#include "frontend/transcript.h"
#include "platform/console_client.h"

namespace zuz::frontend {

// Exit statuses of a run.
inline constexpr int exit_finished = 0;
inline constexpr int exit_input_closed = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_script_ran_out = 3;

class RunConsole final : public platform::ConsoleClient {
public:
    // Ends the process with the given status after the logs are closed. The
    // launcher's never returns; a test's throws.
    using EndProcess = std::function<void(int status)>;

    // `when_keys_run_out`: what a front end without keys means for this run
    // (a scripted run's script ran out, an interactive run's terminal closed).
    RunConsole(RunEnd when_keys_run_out, EndProcess end_process)
        : m_when_keys_run_out(when_keys_run_out), m_end_process(std::move(end_process))
    {
    }

    // The front end comes last, once the machine is built and checked, so
    // that a terminal is taken over only for a run that can start.
    void set_front_end(FrontEnd& front_end) { m_front_end = &front_end; }
    void set_transcript(Transcript* transcript) { m_transcript = transcript; }
    void set_record(KeyRecord* record) { m_record = record; }
    // Runs `check` whenever the installer is about to wait for a key or to
    // pause: the moments at which a headless run takes a termination signal.
    void set_before_wait(std::function<void()> check) { m_before_wait = std::move(check); }

    platform::PcKey wait_for_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) override;
    void tone_on(const platform::Screen& screen, int frequency_hz) override;
    void tone_off() override;

    // A scripted run took a diskette out or put it back.
    void disk_changed(char drive, DiskChange change);

    // Ends the run: the last screen and the end line in the transcript, the
    // record's last line, the front end finished. Returns the exit status.
    int finish(const platform::Screen& screen, RunEnd how);

private:
    FrontEnd* m_front_end = nullptr;
    RunEnd m_when_keys_run_out;
    EndProcess m_end_process;
    Transcript* m_transcript = nullptr;
    KeyRecord* m_record = nullptr;
    std::function<void()> m_before_wait;
    bool m_finished = false;
};

}  // namespace zuz::frontend
