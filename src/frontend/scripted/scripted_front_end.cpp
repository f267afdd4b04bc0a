/*
 * Moves m_next past each step before acting on it, so neither a delivered key nor a diskette step
 * already begun shows in steps_left().
 */
#include "frontend/scripted/scripted_front_end.h"

namespace zuz::frontend {

std::optional<platform::PcKey> ScriptedFrontEnd::next_key(const platform::Screen&)
{
    while (m_next < m_steps.size()) {
        const ScriptStep& step = m_steps[m_next++];
        if (step.kind == ScriptStep::Kind::key)
            return step.key;
        if (m_disk_handler)
            m_disk_handler(step.drive, step.change);
    }
    return std::nullopt;
}

}  // namespace zuz::frontend
