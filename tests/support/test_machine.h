// A machine for unit tests: keys come from a list, time and sound are only
// counted, and the screen can be read back as text.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "platform/machine.h"
#include "shell/session.h"

namespace zuz::testing {

class TestConsole : public platform::ConsoleClient {
public:
    // Keys in key-script spelling: "Y", "<Enter>", "<F1>", "abc" (three keys).
    void type(std::string_view keys);
    void push(platform::PcKey key) { m_keys.push_back(key); }
    bool keys_left() const { return !m_keys.empty(); }

    platform::PcKey wait_for_key(const platform::Screen& screen) override;
    void wait_ms(const platform::Screen& screen, int delay_ms, bool tone_sounding) override;
    void tone_on(const platform::Screen& screen, int frequency_hz) override;
    void tone_off() override {}

    int beeps = 0;
    std::vector<int> pauses_ms;  // waits with the speaker silent
    int key_waits = 0;

private:
    std::deque<platform::PcKey> m_keys;
};

// Raises a test failure when the installer waits for a key none was typed for.
struct OutOfKeys {};

struct TestMachine {
    TestMachine() : machine(console, host), session(machine) {}

    // Row `row` (1 to 25) of the screen as text, trailing blanks kept.
    std::string row_text(int row) const;
    // Attribute classes of a row as in transcripts: '.' 0x07, 'n' 0x17, 'B' 0x1F.
    std::string row_attributes(int row) const;

    TestConsole console;
    platform::HostFileSystem host;
    platform::Machine machine;
    Session session;
};

}  // namespace zuz::testing
