/*
 * Passes the installer's waits, pauses and tones on to the front end and writes those that took
 * place to the transcript and key record, either of which may be absent. Two members hold the end
 * of a run: m_end, set by finish(), and m_signal, set by a termination signal. Once one of them is
 * set, every entry point returns early, so nothing more is recorded and the first end decides the
 * exit status.
 */
#include "frontend/recordings/run_console.h"

#include <cassert>
#include <cstdio>

namespace zuz::frontend {

namespace {

int exit_status(RunEnd how)
{
    switch (how) {
    case RunEnd::installer_finished: return exit_finished;
    case RunEnd::script_ran_out: return exit_script_ran_out;
    case RunEnd::input_closed: return exit_input_closed;
    }
    return exit_finished;
}

}  // namespace

bool RunConsole::ended()
{
    // A run already over returns before the signal check, so a later signal cannot replace the
    // first end or run the early-end action again from here.
    if (m_end || m_signal != 0)
        return true;
    if (m_signal_check)
        if (const int signal_number = m_signal_check(); signal_number != 0) {
            m_signal = signal_number;
            end_early();
            return true;
        }
    return false;
}

void RunConsole::end_early()
{
    if (m_on_early_end)
        m_on_early_end();
}

std::optional<platform::PcKey> RunConsole::wait_for_key(const platform::Screen& screen)
{
    assert(m_front_end && "the front end is set before the installer runs");
    if (ended())
        return std::nullopt;
    const std::optional<platform::PcKey> key = m_front_end->next_key(screen);
    if (!key) {
        if (const int signal_number = m_front_end->ending_signal(); signal_number != 0) {
            // The front end has put the terminal back already.
            m_signal = signal_number;
        } else {
            // Must come before end_early(): finish() sets m_end and writes the last screen and end
            // line before the early-end action runs.
            finish(screen, m_when_keys_run_out);
        }
        end_early();
        return std::nullopt;
    }
    // Logged only once a key has come, so a wait that ends without one leaves no key line and no
    // token in the record.
    if (m_transcript) {
        m_transcript->screen(screen);
        m_transcript->key(*key);
    }
    if (m_record)
        m_record->key(*key);
    return key;
}

void RunConsole::wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding)
{
    if (ended())
        return;
    // The wait that makes a beep's tone last is part of the beep line.
    if (m_transcript && !tone_sounding) {
        m_transcript->screen(screen);
        m_transcript->pause(delay_ms);
    }
    m_front_end->wait_ms(screen, delay_ms, tone_sounding);
    // A signal during the wait: the run is over; the next wait tells the
    // installer.
    if (const int signal_number = m_front_end->ending_signal(); signal_number != 0 && m_signal == 0) {
        m_signal = signal_number;
        end_early();
    }
}

void RunConsole::tone_on(const platform::Screen& screen, int frequency_hz)
{
    // Tests the stored state only; a new signal is picked up at the next wait or pause, not at a
    // tone.
    if (m_end || m_signal != 0)
        return;
    if (m_transcript)
        m_transcript->beep();
    m_front_end->tone_on(screen, frequency_hz);
}

void RunConsole::tone_off()
{
    if (m_end || m_signal != 0)
        return;
    m_front_end->tone_off();
}

void RunConsole::disk_changed(char drive, DiskChange change)
{
    if (m_end || m_signal != 0)
        return;
    if (m_transcript)
        m_transcript->disk(drive, change);
    if (m_record)
        m_record->disk(drive, change);
}

int RunConsole::finish(const platform::Screen& screen, RunEnd how)
{
    // A signal takes precedence and gives status 1, leaving transcript, record and front end
    // untouched.
    if (m_signal != 0)
        return exit_input_closed;
    if (m_end)
        return exit_status(*m_end);
    m_end = how;
    if (m_transcript) {
        m_transcript->screen(screen);
        m_transcript->end(how);
    }
    if (m_record)
        m_record->finish();
    // The front end may still be unset here, unlike in the wait and tone calls, which use the
    // pointer directly.
    if (m_front_end)
        m_front_end->finish(screen);
    if (how == RunEnd::script_ran_out)
        std::fputs("zuz-install: key script ended while waiting for a key\n", stderr);
    return exit_status(how);
}

}  // namespace zuz::frontend
