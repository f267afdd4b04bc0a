// The key record of a run (--record): every key the installer read, and
// every diskette change of a scripted run, as a key script that replays the
// same run. Tokens are separated by spaces; a line ends after each Enter and
// after a disk step, and long runs of keys are wrapped, so the record reads
// like the answers the user gave.
#pragma once

#include "frontend/launcher/key_script.h"
#include "frontend/launcher/output.h"
#include "platform/pc/console_client.h"

namespace zuz::frontend {

class KeyRecord {
public:
    explicit KeyRecord(Output& out) : m_out(out) {}

    void key(platform::PcKey key);
    void disk(char drive, DiskChange change);
    // Ends the last line.
    void finish();

private:
    void token(const std::string& text);
    void end_line();

    Output& m_out;
    int m_tokens_on_line = 0;
};

}  // namespace zuz::frontend
