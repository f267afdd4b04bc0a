// The console of a fuzz target whose code never waits for a key: a wait is
// a failed property, since with no keys it could never end.
#pragma once

#include "platform/pc/console_client.h"
#include "support/check.h"

namespace zuz::fuzz {

class NoKeysConsole final : public platform::ConsoleClient {
public:
    std::optional<platform::PcKey> wait_for_key(const platform::Screen&) override
    {
        fail("nothing waits for a key here");
    }
    void wait_ms(const platform::Screen&, int, bool) override {}
    void tone_on(const platform::Screen&, int) override {}
    void tone_off() override {}
};

}  // namespace zuz::fuzz
