// The console client of one run: joins a front end to the emulated PC and
// writes the transcript and the key record as the installer waits, pauses
// and beeps.
//
// When the front end can give no more keys, or a termination signal comes,
// the run is over: the console tells the installer that no key will come
// and records nothing more, and the installer unwinds to the launcher,
// which closes the logs and ends the process. A run that ran out of keys
// gets the last screen and the end line in the transcript and the front
// end finished here; a signal's run is left as it stood, and the launcher
// dies of the signal once everything is closed. Nothing is ever thrown.
#pragma once

#include <functional>
#include <optional>

#include "frontend/launcher/front_end.h"
#include "frontend/recordings/key_record.h"
#include "frontend/launcher/key_script.h"
#include "frontend/recordings/transcript.h"
#include "platform/pc/console_client.h"

namespace zuz::frontend {

// Exit statuses of a run.
inline constexpr int exit_finished = 0;
inline constexpr int exit_input_closed = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_script_ran_out = 3;

class RunConsole final : public platform::ConsoleClient {
public:
    // `when_keys_run_out`: what a front end without keys means for this run
    // (a scripted run's script ran out, an interactive run's terminal closed).
    explicit RunConsole(RunEnd when_keys_run_out) : m_when_keys_run_out(when_keys_run_out) {}

    // The front end comes last, once the machine is built and checked, so
    // that a terminal is taken over only for a run that can start.
    void set_front_end(FrontEnd& front_end) { m_front_end = &front_end; }
    void set_transcript(Transcript* transcript) { m_transcript = transcript; }
    void set_record(KeyRecord* record) { m_record = record; }
    // Runs `check` whenever the installer is about to wait for a key or to
    // pause: the moments at which a headless run takes a termination signal.
    // A signal number it returns ends the run.
    void set_signal_check(std::function<int()> check) { m_signal_check = std::move(check); }
    // Runs `action` once, the moment the run is over before the installer
    // is: the machine then drops what it has not finished writing.
    void set_on_early_end(std::function<void()> action) { m_on_early_end = std::move(action); }

    std::optional<platform::PcKey> wait_for_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) override;
    void tone_on(const platform::Screen& screen, int frequency_hz) override;
    void tone_off() override;

    // A scripted run took a diskette out or put it back.
    void disk_changed(char drive, DiskChange change);

    // Ends the run: the last screen and the end line in the transcript, the
    // record's last line, the front end finished. Returns the exit status.
    // Once the run has ended, by running out of keys or by a signal, it
    // stays ended: a later call changes nothing and returns that end's
    // status.
    int finish(const platform::Screen& screen, RunEnd how);

    // The termination signal that ended the run; 0 when none did.
    int ending_signal() const { return m_signal; }

private:
    // Whether the run is over; takes a signal that came meanwhile.
    bool ended();
    void end_early();

    FrontEnd* m_front_end = nullptr;
    RunEnd m_when_keys_run_out;
    Transcript* m_transcript = nullptr;
    KeyRecord* m_record = nullptr;
    std::function<int()> m_signal_check;
    std::function<void()> m_on_early_end;
    std::optional<RunEnd> m_end;
    int m_signal = 0;
};

}  // namespace zuz::frontend
