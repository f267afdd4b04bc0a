// Turns the bytes a terminal sends into PC keys.
//
// Model: bytes are fed in as they arrive and whole keys come out in order.
// A byte string that is the start of a known key sequence is held back until
// it completes, until it can no longer complete, or until the caller says
// that the escape delay passed with nothing more arriving (expire). So a
// lone Esc comes out after the delay, never later, and a sequence that is
// split across two reads is still one key.
//
// Invariants: nothing is ever returned for an unknown escape sequence (it is
// swallowed whole, so Shift+F3 does not type "[1;2R"); a zero byte is never
// produced as an ASCII key, since on the PC it announces an extended key;
// non-ASCII characters are dropped, since the installer reads ASCII only.
// The decoder does no I/O and reads no clock.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/console_client.h"

namespace zuz::frontend::terminal {

struct KeySequence {
    std::string bytes;
    platform::PcKey key;
};

class KeyDecoder {
public:
    // Sequences that start with Esc and are at least two bytes long; earlier
    // entries win over later ones with the same bytes.
    explicit KeyDecoder(std::vector<KeySequence> sequences);

    void feed(std::string_view bytes);

    // The next decoded key, if the bytes so far settle one.
    std::optional<platform::PcKey> take_key();
    bool has_key() const { return !m_keys.empty(); }

    // Bytes are held that a later byte could still turn into a longer key:
    // wait at most the escape delay for more, then call expire().
    bool needs_more() const { return !m_pending.empty(); }

    // The escape delay passed with no more bytes: settle everything held.
    void expire();

private:
    enum class Step { decoded, wait };
    // Whether held bytes may wait for more, or must be settled now.
    enum class Held { may_wait, settle };

    void decode(Held held);
    Step decode_one(Held held);
    Step decode_escape(Held held);
    Step decode_utf8(Held held);
    Step incomplete(Held held);
    void emit(platform::PcKey key, std::size_t length);
    void drop(std::size_t length) { m_pending.erase(0, length); }

    std::vector<KeySequence> m_sequences;
    std::string m_pending;
    std::deque<platform::PcKey> m_keys;
};

}  // namespace zuz::frontend::terminal
