// A front end as the launcher sees it: a source of keys that may run dry, a
// sense of time and a speaker. The launcher wraps it in a ConsoleClient that
// also writes the transcript and the key record, and that ends the run when
// no key can come any more.
#pragma once

#include <optional>
#include <string_view>

#include "platform/pc/console_client.h"
#include "platform/pc/screen.h"

namespace zuz::frontend {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Presents the screen and blocks for the next key. nullopt: no key will
    // ever come (the key script ran out, the terminal is gone).
    virtual std::optional<platform::PcKey> next_key(const platform::Screen& screen) = 0;

    virtual void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) = 0;
    virtual void tone_on(const platform::Screen& screen, int frequency_hz) = 0;
    virtual void tone_off() = 0;

    // The run is over (normally or not): show the last screen, put the
    // terminal back. Called once, and not after a termination signal.
    virtual void finish(const platform::Screen& screen) = 0;

    // The termination signal that ended the front end (next_key then gives
    // nothing), with the terminal already put back; 0 while none has.
    virtual int ending_signal() const { return 0; }
};

}  // namespace zuz::frontend
