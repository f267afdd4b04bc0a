// What the emulated PC asks of the front end that shows it to someone: keys,
// the passing of time and the speaker. The screen model is handed in at each
// moment the installer waits, which is the one moment the front end presents
// it; between those moments the installer only edits the model.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/screen.h"

namespace zuz::platform {

// One key as the PC keyboard delivers it: an ASCII byte, or a zero byte
// followed by the scan code of an extended key.
struct PcKey {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;

    bool extended() const { return code == 0; }
    static constexpr PcKey ascii(std::uint8_t c) { return PcKey{c, 0}; }
    static constexpr PcKey extended_key(std::uint8_t scan_code) { return PcKey{0, scan_code}; }
    friend bool operator==(const PcKey&, const PcKey&) = default;
};

namespace scan {
inline constexpr std::uint8_t f1 = 0x3B;
inline constexpr std::uint8_t f7 = 0x41;
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t page_up = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t page_down = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
inline constexpr std::uint8_t ctrl_end = 0x75;
}  // namespace scan

class ConsoleClient {
public:
    virtual ~ConsoleClient() = default;

    // The installer blocks for a key. Returns the next key, or nothing when
    // no key can ever come (the key script ran out, the terminal is gone, a
    // termination signal came): the run is over, and the installer makes its
    // way out through its own loops without asking again (see Keyboard).
    virtual std::optional<PcKey> wait_for_key(const Screen& screen) = 0;

    // Time passes: a pause (speaker silent) or the length of a tone.
    // Keys that arrive meanwhile are kept for the next wait_for_key.
    virtual void wait_ms(const Screen& screen, int delay_ms, bool tone_sounding) = 0;

    virtual void tone_on(const Screen& screen, int frequency_hz) = 0;
    virtual void tone_off() = 0;
};

}  // namespace zuz::platform
