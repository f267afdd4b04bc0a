#include "frontend/recordings/key_record.h"

namespace zuz::frontend {

namespace {
constexpr int tokens_per_line = 20;
}

void KeyRecord::key(platform::PcKey key)
{
    token(key_token(key));
    if (key == platform::PcKey::ascii(0x0D) || m_tokens_on_line >= tokens_per_line)
        end_line();
    // Flushed at each key: a run that is stopped from outside still leaves
    // a record that replays it up to there.
    m_out.flush();
}

void KeyRecord::disk(char drive, DiskChange change)
{
    if (m_tokens_on_line > 0)
        end_line();
    token(disk_token(drive, change));
    end_line();
    m_out.flush();
}

void KeyRecord::finish()
{
    if (m_tokens_on_line > 0)
        end_line();
    m_out.flush();
}

void KeyRecord::token(const std::string& text)
{
    if (m_tokens_on_line > 0)
        m_out << ' ';
    m_out << text;
    ++m_tokens_on_line;
}

void KeyRecord::end_line()
{
    m_out << '\n';
    m_tokens_on_line = 0;
}

}  // namespace zuz::frontend
