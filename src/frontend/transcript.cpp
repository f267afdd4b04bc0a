/*
 * Turns the screens, waits, beeps, disk changes and file changes of a run into text on one output
 * stream. A screen is built as one block and written at once; each other event becomes a single
 * line through line(). Only key, pause and end flush, so what the other events write may sit in
 * the stream's buffer until the next of these.
 */
#include "frontend/transcript.h"

#include <string>

#include "frontend/cp437.h"

namespace zuz::frontend {

using platform::Screen;

// One character per attribute keeps the map aligned with the cells; an attribute outside the three
// cases shows as '?' and does not stop the transcript.
char attribute_class(std::uint8_t attribute)
{
    switch (attribute) {
    case 0x07:
        return '.';
    case 0x17:
        return 'n';
    case 0x1F:
        return 'B';
    default:
        return '?';
    }
}

void Transcript::screen(const Screen& screen)
{
    // Rows and columns count from 1. Both grids go through the cells in the same order, so the
    // fifth character of the third line belongs to the same cell in each.
    std::string block = "screen\n";
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column)
            append_utf8(block, cp437_to_unicode(screen.cell(column, row).character));
        block += '\n';
    }
    block += "attr\n";
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column)
            block += attribute_class(screen.cell(column, row).attribute);
        block += '\n';
    }
    block += "cursor " + std::to_string(screen.cursor_column()) + " " + std::to_string(screen.cursor_row()) + "\n";
    m_out << block;
}

// Key and pause lines end a wait; they are flushed so that a run that is
// stopped from outside still leaves its transcript up to the last wait.
void Transcript::key(platform::PcKey key)
{
    line("key " + key_token(key));
    m_out.flush();
}

void Transcript::pause(int delay_ms)
{
    line("pause " + std::to_string(delay_ms));
    m_out.flush();
}

void Transcript::beep() { line("beep"); }

void Transcript::disk(char drive, DiskChange change)
{
    line(std::string("disk ") + drive + (change == DiskChange::eject ? " out" : " in"));
}

void Transcript::end(RunEnd how)
{
    switch (how) {
    case RunEnd::installer_finished:
        line("end");
        break;
    case RunEnd::script_ran_out:
        line("end: key script ran out");
        break;
    case RunEnd::input_closed:
        line("end: terminal input closed");
        break;
    }
    m_out.flush();
}

void Transcript::made_directory(std::string_view path) { line("made " + std::string(path)); }
void Transcript::wrote_file(std::string_view path) { line("wrote " + std::string(path)); }
void Transcript::deleted_file(std::string_view path) { line("deleted " + std::string(path)); }

void Transcript::renamed_file(std::string_view from, std::string_view to)
{
    line("renamed " + std::string(from) + " " + std::string(to));
}

void Transcript::line(std::string_view text) { m_out << text << '\n'; }

}  // namespace zuz::frontend
