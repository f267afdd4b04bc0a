// The headless front end: keys come from a parsed key script, waits and
// tones take no real time and nothing is shown. A script's diskette steps
// are carried out, in order, just before the key that follows them is
// delivered.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "frontend/launcher/front_end.h"
#include "frontend/launcher/key_script.h"

namespace zuz::frontend {

class ScriptedFrontEnd final : public FrontEnd {
public:
    using DiskHandler = std::function<void(char drive, DiskChange change)>;

    explicit ScriptedFrontEnd(std::vector<ScriptStep> steps) : m_steps(std::move(steps)) {}

    // Takes diskettes out and puts them back (the machine's drives, the logs).
    void set_disk_handler(DiskHandler handler) { m_disk_handler = std::move(handler); }

    std::optional<platform::PcKey> next_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen&, int, bool) override {}
    void tone_on(const platform::Screen&, int) override {}
    void tone_off() override {}
    void finish(const platform::Screen&) override {}

    // The steps not taken: what is left of the script when the run ends.
    std::span<const ScriptStep> steps_left() const
    {
        return std::span<const ScriptStep>(m_steps).subspan(m_next);
    }

private:
    std::vector<ScriptStep> m_steps;
    std::size_t m_next = 0;
    DiskHandler m_disk_handler;
};

}  // namespace zuz::frontend
