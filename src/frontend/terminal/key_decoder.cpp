#include "frontend/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace zuz::frontend::terminal {

using platform::PcKey;

namespace {

constexpr char escape = '\x1b';

struct ControlByte {
    std::uint8_t byte;
    PcKey key;
};

// Control bytes that do not reach the PC as they are. Enter comes as CR or,
// with some terminal settings, LF; Backspace is ^H or ^? depending on the
// terminal; the Linux console sends the same bytes for End and Ctrl+End, so
// Ctrl+K stands in for Ctrl+End.
constexpr std::array<ControlByte, 4> control_bytes = {{
    {'\n', PcKey::ascii('\r')},
    {0x7F, PcKey::ascii('\b')},
    {0x0B, PcKey::extended_key(platform::scan::ctrl_end)},
    {0x00, PcKey{}},  // Ctrl+Space: dropped, see below
}};

// Length of a UTF-8 sequence from its lead byte; 1 for a stray byte.
std::size_t utf8_length(std::uint8_t lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool is_csi_parameter(char c) { return c >= 0x20 && c <= 0x3F; }
bool is_csi_final(char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> sequences)
{
    for (auto& sequence : sequences) {
        if (sequence.bytes.size() < 2 || sequence.bytes.front() != escape)
            continue;
        const bool known = std::any_of(m_sequences.begin(), m_sequences.end(),
                                       [&](const KeySequence& s) { return s.bytes == sequence.bytes; });
        if (!known)
            m_sequences.push_back(std::move(sequence));
    }
}

void KeyDecoder::feed(std::string_view bytes)
{
    m_pending.append(bytes);
    decode(Held::may_wait);
}

std::optional<PcKey> KeyDecoder::take_key()
{
    if (m_keys.empty())
        return std::nullopt;
    const PcKey key = m_keys.front();
    m_keys.pop_front();
    return key;
}

void KeyDecoder::expire() { decode(Held::settle); }

void KeyDecoder::decode(Held held)
{
    while (!m_pending.empty() && decode_one(held) == Step::decoded) {
    }
}

KeyDecoder::Step KeyDecoder::decode_one(Held held)
{
    const auto byte = static_cast<std::uint8_t>(m_pending.front());
    if (byte == 0x1B)
        return decode_escape(held);
    if (byte >= 0x80)
        return decode_utf8(held);
    const auto control = std::find_if(control_bytes.begin(), control_bytes.end(),
                                      [&](const ControlByte& c) { return c.byte == byte; });
    if (control == control_bytes.end())
        emit(PcKey::ascii(byte), 1);
    else if (control->byte == 0x00)
        drop(1);
    else
        emit(control->key, 1);
    return Step::decoded;
}

// Bytes that could still grow into a key. Once nothing more is coming, a
// held Esc was the Esc key itself and what follows it is ordinary keys.
KeyDecoder::Step KeyDecoder::incomplete(Held held)
{
    if (held == Held::may_wait)
        return Step::wait;
    emit(PcKey::ascii(0x1B), 1);
    return Step::decoded;
}

KeyDecoder::Step KeyDecoder::decode_escape(Held held)
{
    const std::string_view bytes = m_pending;
    const KeySequence* match = nullptr;
    bool longer_possible = false;
    for (const auto& sequence : m_sequences) {
        if (bytes.starts_with(sequence.bytes)) {
            if (match == nullptr || sequence.bytes.size() > match->bytes.size())
                match = &sequence;
        } else if (sequence.bytes.starts_with(bytes)) {
            longer_possible = true;
        }
    }
    if (longer_possible && held == Held::may_wait)
        return Step::wait;
    if (match != nullptr) {
        emit(match->key, match->bytes.size());
        return Step::decoded;
    }
    if (bytes.size() < 2)
        return incomplete(held);

    // Not a key we know. Swallow a whole control sequence (ESC [ ... final,
    // the Linux console's ESC [ [ x, or ESC O x); anything else after Esc is
    // Esc followed by an ordinary key (Alt+x).
    if (bytes[1] == 'O') {
        if (bytes.size() < 3)
            return incomplete(held);
        drop(3);
        return Step::decoded;
    }
    if (bytes[1] != '[') {
        emit(PcKey::ascii(0x1B), 1);
        return Step::decoded;
    }
    if (bytes.size() >= 3 && bytes[2] == '[') {
        if (bytes.size() < 4)
            return incomplete(held);
        drop(4);
        return Step::decoded;
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (is_csi_final(bytes[i])) {
            drop(i + 1);
            return Step::decoded;
        }
        if (!is_csi_parameter(bytes[i])) {
            emit(PcKey::ascii(0x1B), 1);
            return Step::decoded;
        }
    }
    return incomplete(held);
}

// A character outside ASCII is read whole and dropped.
KeyDecoder::Step KeyDecoder::decode_utf8(Held held)
{
    const std::size_t expected = utf8_length(static_cast<std::uint8_t>(m_pending.front()));
    std::size_t length = 1;
    while (length < expected && length < m_pending.size()
           && (static_cast<std::uint8_t>(m_pending[length]) & 0xC0) == 0x80)
        ++length;
    if (length < expected && length == m_pending.size() && held == Held::may_wait)
        return Step::wait;
    drop(length);
    return Step::decoded;
}

void KeyDecoder::emit(PcKey key, std::size_t length)
{
    m_keys.push_back(key);
    drop(length);
}

}  // namespace zuz::frontend::terminal
