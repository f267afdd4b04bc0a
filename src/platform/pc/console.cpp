/*
 * Hands out key bytes from a queue refilled one key at a time, and passes pauses and tones to the
 * client together with the screen.
 */
#include "platform/pc/console.h"

namespace zuz::platform {

std::uint8_t Keyboard::read_byte()
{
    if (m_buffer.empty()) {
        const std::optional<PcKey> key = m_gone ? std::nullopt : m_client.wait_for_key(m_screen);
        if (!key) {
            m_gone = true;
            return 0;
        }
        // For F1 the queue gets 0, then 0x3B; this call returns the 0.
        m_buffer.push_back(key->code);
        if (key->extended())
            m_buffer.push_back(key->scan);
    }
    const std::uint8_t byte = m_buffer.front();
    m_buffer.pop_front();
    return byte;
}

std::optional<std::uint8_t> Keyboard::read_pending_byte()
{
    if (m_buffer.empty())
        return std::nullopt;
    const std::uint8_t byte = m_buffer.front();
    m_buffer.pop_front();
    return byte;
}

void Clock::wait_ms(int delay_ms)
{
    if (delay_ms > 0)
        m_client.wait_ms(m_screen, delay_ms, m_tone_sounding);
}

void Clock::tone_on(int frequency_hz)
{
    m_tone_sounding = true;
    m_client.tone_on(m_screen, frequency_hz);
}

void Clock::tone_off()
{
    // Turning off a silent speaker does not reach the client.
    if (!m_tone_sounding)
        return;
    m_tone_sounding = false;
    m_client.tone_off();
}

}  // namespace zuz::platform
