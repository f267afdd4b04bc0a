// The transcript of a run (--screen-log): a line-oriented UTF-8 record of
// every screen the user saw when the installer waited, what ended the wait,
// beeps, diskette changes and every change made on a drive.
//
// A screen block is "screen", 25 rows of 80 characters (code page 437 shown
// as Unicode), "attr", 25 rows of 80 attribute classes ('.' 0x07, 'n' 0x17,
// 'B' 0x1F, '?' any other) and "cursor COL ROW". Each block is followed by
// the "key TOKEN" or "pause MS" that ended the wait, or by the "end" line.
//
// A screen block is made afresh only where the screen changed: each row's
// two lines are kept with the cells they were made from, and a row whose
// cells are as they were is not encoded again.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frontend/launcher/key_script.h"
#include "frontend/launcher/output.h"
#include "platform/pc/console_client.h"
#include "platform/dos/dos.h"
#include "platform/pc/screen.h"

namespace zuz::frontend {

enum class RunEnd {
    installer_finished,  // "end"
    script_ran_out,      // "end: key script ran out"
    input_closed,        // "end: terminal input closed"
};

class Transcript final : public platform::DriveEvents {
public:
    explicit Transcript(Output& out) : m_out(out) {}

    void screen(const platform::Screen& screen);
    void key(platform::PcKey key);
    void pause(int delay_ms);
    void beep();
    void disk(char drive, DiskChange change);
    void end(RunEnd how);

    void made_directory(std::string_view path) override;
    void wrote_file(std::string_view path) override;
    void deleted_file(std::string_view path) override;
    void renamed_file(std::string_view from, std::string_view to) override;

private:
    void line(std::string_view text);

    Output& m_out;
    // What the last block showed: its cells, and its rows' text as UTF-8
    // and as attribute classes, each line with its newline.
    std::array<platform::Cell, platform::Screen::columns * platform::Screen::rows> m_cells{};
    std::array<std::string, platform::Screen::rows> m_text_rows;
    std::array<std::string, platform::Screen::rows> m_class_rows;
    std::string m_block;
    bool m_known = false;
};

// The attribute class of one cell as a transcript shows it.
char attribute_class(std::uint8_t attribute);

}  // namespace zuz::frontend
