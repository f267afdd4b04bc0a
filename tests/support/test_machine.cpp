#include "support/test_machine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

namespace zuz::testing {

namespace {

struct NamedKey {
    std::string_view name;
    platform::PcKey key;
};

constexpr NamedKey named_keys[] = {
    {"enter", platform::PcKey::ascii(0x0D)},      {"space", platform::PcKey::ascii(0x20)},
    {"esc", platform::PcKey::ascii(0x1B)},        {"tab", platform::PcKey::ascii(0x09)},
    {"bs", platform::PcKey::ascii(0x08)},         {"lt", platform::PcKey::ascii('<')},
    {"hash", platform::PcKey::ascii('#')},        {"f1", platform::PcKey::extended_key(0x3B)},
    {"f2", platform::PcKey::extended_key(0x3C)},  {"f3", platform::PcKey::extended_key(0x3D)},
    {"f4", platform::PcKey::extended_key(0x3E)},  {"f5", platform::PcKey::extended_key(0x3F)},
    {"f6", platform::PcKey::extended_key(0x40)},  {"f7", platform::PcKey::extended_key(0x41)},
    {"f8", platform::PcKey::extended_key(0x42)},  {"f9", platform::PcKey::extended_key(0x43)},
    {"f10", platform::PcKey::extended_key(0x44)}, {"home", platform::PcKey::extended_key(0x47)},
    {"up", platform::PcKey::extended_key(0x48)},  {"pgup", platform::PcKey::extended_key(0x49)},
    {"left", platform::PcKey::extended_key(0x4B)}, {"right", platform::PcKey::extended_key(0x4D)},
    {"end", platform::PcKey::extended_key(0x4F)}, {"down", platform::PcKey::extended_key(0x50)},
    {"pgdn", platform::PcKey::extended_key(0x51)}, {"ins", platform::PcKey::extended_key(0x52)},
    {"del", platform::PcKey::extended_key(0x53)}, {"c-end", platform::PcKey::extended_key(0x75)},
};

platform::PcKey named_key(std::string_view name)
{
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& entry : named_keys)
        if (entry.name == lower)
            return entry.key;
    throw std::invalid_argument("unknown key name in test: " + std::string(name));
}

}  // namespace

void TestConsole::type(std::string_view keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '<') {
            const std::size_t close = keys.find('>', i);
            if (close != std::string_view::npos && close > i + 1) {
                push(named_key(keys.substr(i + 1, close - i - 1)));
                i = close;
                continue;
            }
        }
        push(platform::PcKey::ascii(static_cast<std::uint8_t>(keys[i])));
    }
}

platform::PcKey TestConsole::wait_for_key(const platform::Screen&)
{
    ++key_waits;
    if (m_keys.empty()) {
        ADD_FAILURE() << "the installer waits for a key, but the test typed no more";
        throw OutOfKeys{};
    }
    const platform::PcKey key = m_keys.front();
    m_keys.pop_front();
    return key;
}

void TestConsole::wait_ms(const platform::Screen&, int delay_ms, bool tone_sounding)
{
    if (!tone_sounding)
        pauses_ms.push_back(delay_ms);
}

void TestConsole::tone_on(const platform::Screen&, int) { ++beeps; }

std::string TestMachine::row_text(int row) const
{
    std::string text;
    for (int column = 1; column <= platform::Screen::columns; ++column)
        text += static_cast<char>(machine.screen.cell(column, row).character);
    return text;
}

std::string TestMachine::row_attributes(int row) const
{
    std::string text;
    for (int column = 1; column <= platform::Screen::columns; ++column) {
        switch (machine.screen.cell(column, row).attribute) {
        case 0x07: text += '.'; break;
        case 0x17: text += 'n'; break;
        case 0x1F: text += 'B'; break;
        default: text += '?'; break;
        }
    }
    return text;
}

}  // namespace zuz::testing
