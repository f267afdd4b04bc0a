/*
 * Passes the installer's key waits, pauses and tones on to the front end, and notes keys, pauses
 * and beeps in the logs. A key wait or pause first runs the hook from set_before_wait, if one is
 * set. Transcript and key record are optional and tested before each use, while the front end must
 * be set before the installer runs.
 */
#include "frontend/run_console.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace zuz::frontend {

platform::PcKey RunConsole::wait_for_key(const platform::Screen& screen)
{
    assert(m_front_end && "the front end is set before the installer runs");
    if (m_before_wait)
        m_before_wait();
    const std::optional<platform::PcKey> key = m_front_end->next_key(screen);
    if (!key) {
        // finish is evaluated first, as the argument, so the logs are closed and the front end is
        // finished before the process ends.
        m_end_process(finish(screen, m_when_keys_run_out));
        // end_process does not come back; the installer must never see a
        // made-up key if it somehow does.
        std::abort();
    }
    if (m_transcript) {
        m_transcript->screen(screen);
        m_transcript->key(*key);
    }
    if (m_record)
        m_record->key(*key);
    return *key;
}

void RunConsole::wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding)
{
    if (m_before_wait)
        m_before_wait();
    // The wait that makes a beep's tone last is part of the beep line.
    if (m_transcript && !tone_sounding) {
        m_transcript->screen(screen);
        m_transcript->pause(delay_ms);
    }
    m_front_end->wait_ms(screen, delay_ms, tone_sounding);
}

void RunConsole::tone_on(const platform::Screen& screen, int frequency_hz)
{
    if (m_transcript)
        m_transcript->beep();
    m_front_end->tone_on(screen, frequency_hz);
}

void RunConsole::tone_off() { m_front_end->tone_off(); }

void RunConsole::disk_changed(char drive, DiskChange change)
{
    if (m_transcript)
        m_transcript->disk(drive, change);
    if (m_record)
        m_record->disk(drive, change);
}

int RunConsole::finish(const platform::Screen& screen, RunEnd how)
{
    // A second call skips the closing work but still maps `how` to its status, so the transcript
    // gets one end line, with the first call's reason.
    if (!m_finished) {
        m_finished = true;
        if (m_transcript) {
            m_transcript->screen(screen);
            m_transcript->end(how);
        }
        if (m_record)
            m_record->finish();
        if (m_front_end)
            m_front_end->finish(screen);
    }
    switch (how) {
    case RunEnd::installer_finished:
        return exit_finished;
    case RunEnd::script_ran_out:
        std::fputs("zuz-install: key script ended while waiting for a key\n", stderr);
        return exit_script_ran_out;
    case RunEnd::input_closed:
        return exit_input_closed;
    }
    return exit_finished;
}

}  // namespace zuz::frontend
