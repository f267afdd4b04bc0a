/*
 * Turns the events of a run into lines of text and its screens into blocks. Single events go
 * through line(); screen() instead compares the cells with those it saw last, encodes the rows
 * that differ and rebuilds the cached block from all rows. Key, pause and end lines flush the
 * output, which also pushes out the screens, beeps, disk steps and drive changes written before
 * them.
 */
#include "frontend/recordings/transcript.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "frontend/launcher/cp437.h"

namespace zuz::frontend {

using platform::Screen;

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
    // memcmp is a valid test of equality only if a cell has no padding bytes.
    static_assert(sizeof(platform::Cell) == 2 && std::has_unique_object_representations_v<platform::Cell>,
                  "cells compare as bytes");
    // Before the first call m_cells is all zeros, which a real row could match although no text
    // was made for it; m_known therefore forces every row to be encoded once.
    bool changed = !m_known;
    for (int row = 1; row <= Screen::rows; ++row) {
        const auto cells = screen.row_cells(row);
        // Screen rows count from 1 and the array from 0: with 80 columns, row 25 starts at cell 24
        // * 80 = 1920.
        platform::Cell* const seen = &m_cells[static_cast<std::size_t>((row - 1) * Screen::columns)];
        if (m_known && std::memcmp(seen, cells.data(), cells.size_bytes()) == 0)
            continue;
        std::copy(cells.begin(), cells.end(), seen);
        std::string& text = m_text_rows[static_cast<std::size_t>(row - 1)];
        std::string& classes = m_class_rows[static_cast<std::size_t>(row - 1)];
        // A character takes at most 4 bytes in UTF-8, so 80 columns and the newline need at most
        // 321 bytes.
        std::array<char, Screen::columns * 4 + 1> utf8{};
        std::array<char, Screen::columns + 1> class_line{};
        std::size_t length = 0;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            length += encode_utf8(cp437_to_unicode(cells[column].character), &utf8[length]);
            class_line[column] = attribute_class(cells[column].attribute);
        }
        utf8[length++] = '\n';
        class_line[Screen::columns] = '\n';
        // The length is passed because a text row varies in bytes with its characters, while a
        // class row is always one byte a column plus the newline.
        text.assign(utf8.data(), length);
        classes.assign(class_line.data(), class_line.size());
        changed = true;
    }
    m_known = true;
    // If no row changed, m_block still holds the last block and is written again whole.
    if (changed) {
        m_block = "screen\n";
        for (const std::string& text : m_text_rows)
            m_block += text;
        m_block += "attr\n";
        for (const std::string& classes : m_class_rows)
            m_block += classes;
    }
    // The cursor line stays out of the cached block, since the cursor can move while no cell
    // changes.
    m_out << m_block << "cursor " << screen.cursor_column() << ' ' << screen.cursor_row() << '\n';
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
