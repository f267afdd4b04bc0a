#include "support/test_machine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string lower_case(std::string_view name)
{
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

platform::PcKey named_key(std::string_view name)
{
    const std::string lower = lower_case(name);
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
                push_named(keys.substr(i + 1, close - i - 1));
                i = close;
                continue;
            }
        }
        push(platform::PcKey::ascii(static_cast<std::uint8_t>(keys[i])));
    }
}

void TestConsole::push_named(std::string_view name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        push(named_key(name));
        return;
    }
    const std::string action = lower_case(name.substr(0, colon));
    if ((action != "eject" && action != "insert") || colon + 2 != name.size())
        throw std::invalid_argument("unknown key name in test: " + std::string(name));
    const char letter = name[colon + 1];
    const bool inserted = action == "insert";
    then([this, letter, inserted] {
        if (!disk_change)
            throw std::logic_error("this console has no diskette drives");
        disk_change(letter, inserted);
    });
}

bool TestConsole::keys_left() const
{
    for (const auto& entry : m_keys)
        if (std::holds_alternative<platform::PcKey>(entry))
            return true;
    return false;
}

platform::PcKey TestConsole::wait_for_key(const platform::Screen&)
{
    ++key_waits;
    while (!m_keys.empty() && std::holds_alternative<std::function<void()>>(m_keys.front())) {
        const std::function<void()> action = std::get<std::function<void()>>(m_keys.front());
        m_keys.pop_front();
        action();
    }
    if (m_keys.empty()) {
        ADD_FAILURE() << "the installer waits for a key, but the test typed no more";
        throw OutOfKeys{};
    }
    const platform::PcKey key = std::get<platform::PcKey>(m_keys.front());
    m_keys.pop_front();
    return key;
}

void TestConsole::wait_ms(const platform::Screen&, int delay_ms, bool tone_sounding)
{
    if (!tone_sounding)
        pauses_ms.push_back(delay_ms);
}

void TestConsole::tone_on(const platform::Screen&, int) { ++beeps; }

namespace {

std::string make_temp_root()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zuz-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder for a test machine");
    return pattern;
}

}  // namespace

TestMachine::TestMachine() : temp_root(make_temp_root()), machine(console, host), session(machine)
{
    mount_fixed('C');
    machine.dos.select_drive(2);
    machine.dos.set_events(&drive_events);
    console.disk_change = [this](char letter, bool inserted) {
        if (inserted)
            insert_disk(letter);
        else
            eject_disk(letter);
    };
}

TestMachine::~TestMachine()
{
    std::error_code ignored;
    std::filesystem::remove_all(temp_root, ignored);
}

std::string TestMachine::mount_fixed(char letter)
{
    const std::string folder = host_path(letter);
    std::filesystem::create_directory(folder);
    if (machine.dos.mount(letter, folder, platform::DriveKind::fixed) != platform::DosError::none)
        throw std::logic_error("cannot mount a test drive");
    return folder;
}

std::string TestMachine::mount_diskette(char letter, Disk disk)
{
    const std::string folder = host_path(letter);
    if (disk == Disk::in)
        std::filesystem::create_directory(folder);
    if (machine.dos.mount(letter, folder, platform::DriveKind::diskette) != platform::DosError::none)
        throw std::logic_error("cannot mount a test drive");
    return folder;
}

void TestMachine::insert_disk(char letter)
{
    std::filesystem::create_directory(host_path(letter));
    machine.dos.set_disk_inserted(letter, true);
}

void TestMachine::eject_disk(char letter) { machine.dos.set_disk_inserted(letter, false); }

std::string TestMachine::host_path(char letter, std::string_view relative) const
{
    std::string path = temp_root + "/drive_";
    path += static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (!relative.empty())
        path += "/" + std::string(relative);
    return path;
}

void TestMachine::write_host_file(char letter, std::string_view relative, std::string_view bytes) const
{
    std::ofstream out(host_path(letter, relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write test file " + std::string(relative));
}

std::string TestMachine::read_host_file(char letter, std::string_view relative) const
{
    std::ifstream in(host_path(letter, relative), std::ios::binary);
    if (!in)
        throw std::runtime_error("no such test file " + std::string(relative));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestMachine::host_exists(char letter, std::string_view relative) const
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(host_path(letter, relative), ignored));
}

void TestMachine::make_host_directory(char letter, std::string_view relative) const
{
    std::filesystem::create_directories(host_path(letter, relative));
}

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
