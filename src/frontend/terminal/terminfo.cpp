// term.h defines macros named after every capability (columns, lines, bell,
// ...), so this file includes nothing else of the project that could clash.
#include "frontend/terminal/terminfo.h"

#include <cstring>
#include <string_view>

#include <term.h>

#include "frontend/terminal/key_sequences.h"

namespace zuz::frontend::terminal {

namespace {

bool present(const char* value) { return value != nullptr && value != reinterpret_cast<const char*>(-1); }

// Padding marks ask a slow terminal for a delay; every terminal this runs
// on keeps up, so they are left out.
std::string without_padding(const char* value)
{
    std::string text;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        text += *p;
    }
    return text;
}

}  // namespace

std::unique_ptr<TerminalDescription> TerminalDescription::load(const char* terminal_type)
{
    TERMINAL* const previous = cur_term;
    int error = 0;
    // No descriptor: the size is asked of the terminal elsewhere, and the
    // library sets no mode and reads no size.
    if (setupterm(terminal_type, -1, &error) != 0) {  // 0: OK
        set_curterm(previous);
        return nullptr;
    }
    return std::unique_ptr<TerminalDescription>(new TerminalDescription(cur_term));
}

TerminalDescription::~TerminalDescription()
{
    auto* const terminal = static_cast<TERMINAL*>(m_terminal);
    if (cur_term == terminal)
        set_curterm(nullptr);
    del_curterm(terminal);
}

void TerminalDescription::select() const
{
    auto* const terminal = static_cast<TERMINAL*>(m_terminal);
    if (cur_term != terminal)
        set_curterm(terminal);
}

std::string TerminalDescription::text(const char* name) const
{
    select();
    const char* value = tigetstr(name);
    return present(value) ? without_padding(value) : std::string();
}

int TerminalDescription::number(const char* name) const
{
    select();
    const int value = tigetnum(name);
    return value >= 0 ? value : -1;
}

bool TerminalDescription::flag(const char* name) const
{
    select();
    return tigetflag(name) > 0;
}

std::string TerminalDescription::with_parameters(const std::string& capability, int first, int second, int third,
                                                 int fourth, int fifth, int sixth, int seventh, int eighth,
                                                 int ninth) const
{
    if (capability.empty())
        return {};
    select();
    const char* value =
        tiparm(capability.c_str(), first, second, third, fourth, fifth, sixth, seventh, eighth, ninth);
    return value != nullptr ? std::string(value) : std::string();
}

std::vector<KeySequence> TerminalDescription::key_sequences() const
{
    select();
    return terminal::key_sequences([](std::string_view capability) -> std::optional<std::string> {
        const std::string name(capability);
        const char* value = tigetstr(name.c_str());
        if (!present(value))
            return std::nullopt;
        return std::string(value);
    });
}

}  // namespace zuz::frontend::terminal
