// The field runs on row 25 from the start column (the cursor at entry). The
// text is always shown from the start column; the end column is the column
// after its last character, and the cursor lies between the two. No
// character is ever written in column 80: writing there would wrap the
// cursor and scroll the whole screen, so the text ends at column 79 at most.
#include "ui/line_editor.h"

#include <algorithm>
#include <cstring>

#include "ui/screen_conventions.h"

namespace zuz::ui {

namespace {

constexpr int last_text_column = platform::Screen::columns - 1;

class LineEditor {
public:
    LineEditor(platform::Machine& machine, char* text, std::size_t capacity)
        : m_machine(machine), m_screen(machine.screen), m_text(text), m_row(machine.screen.cursor_row()),
          m_start(machine.screen.cursor_column())
    {
        // A text that came from a file may be longer than the field has
        // room for; it is cut to fit rather than run off the screen.
        const auto room = static_cast<std::size_t>(std::max(0, last_text_column + 1 - m_start));
        m_capacity = std::min(capacity, room);
        if (std::strlen(m_text) > m_capacity)
            m_text[m_capacity] = '\0';
        m_screen.write(m_text);
        m_end = m_start + static_cast<int>(std::strlen(m_text));
        m_cursor = m_start;
        place_cursor();
    }

    int run()
    {
        for (;;) {
            const std::uint8_t byte = m_machine.keyboard.read_byte();
            if (m_machine.keyboard.gone())
                return 1;
            if (byte == key_enter)
                return 0;
            if (byte == 0) {
                if (extended_key(m_machine.keyboard.read_pending_byte().value_or(0)))
                    return 1;
            } else if (byte == key_backspace) {
                backspace();
            } else if (byte >= 0x20 && byte <= 0x7D) {
                printable(static_cast<char>(byte));
            }
        }
    }

private:
    std::size_t position() const { return static_cast<std::size_t>(m_cursor - m_start); }
    std::size_t length() const { return static_cast<std::size_t>(m_end - m_start); }
    void place_cursor() { m_screen.move_cursor(m_cursor, m_row); }

    // Returns true when the key ends editing (F1).
    bool extended_key(std::uint8_t scan)
    {
        namespace s = platform::scan;
        switch (scan) {
        case s::f1:
            m_cursor = m_start;
            place_cursor();
            m_text[0] = '\0';
            return true;
        case s::home: m_cursor = m_start; break;
        case s::left: m_cursor = std::max(m_start, m_cursor - 1); break;
        case s::right: m_cursor = std::min(m_end, m_cursor + 1); break;
        case s::end: m_cursor = m_end; break;
        case s::insert: m_insert = !m_insert; break;
        case s::del: delete_under_cursor(); break;
        case s::ctrl_end: cut_to_end(); break;
        default: break;
        }
        place_cursor();
        return false;
    }

    void backspace()
    {
        if (m_cursor == m_start)
            return;
        --m_cursor;
        delete_under_cursor();
    }

    // Removes the character under the cursor and shows the rest again.
    void delete_under_cursor()
    {
        if (m_cursor == m_end)
            return;
        place_cursor();
        m_screen.clear_to_end_of_line();
        char* at = m_text + position();
        std::memmove(at, at + 1, std::strlen(at + 1) + 1);
        m_screen.write(at);
        --m_end;
        place_cursor();
    }

    void cut_to_end()
    {
        m_text[position()] = '\0';
        m_end = m_cursor;
        m_screen.move_cursor(m_start, m_row);
        m_screen.clear_to_end_of_line();
        m_screen.write(m_text);
        place_cursor();
    }

    void printable(char character)
    {
        const bool grows = m_insert || m_cursor == m_end;
        if (grows && length() >= m_capacity) {
            beep(m_machine);
            return;
        }
        char* at = m_text + position();
        if (m_insert) {
            std::memmove(at + 1, at, std::strlen(at) + 1);
            *at = character;
            m_screen.write(at);
        } else {
            if (m_cursor == m_end)
                at[1] = '\0';
            *at = character;
            m_screen.put_char(static_cast<std::uint8_t>(character));
        }
        if (grows)
            ++m_end;
        ++m_cursor;
        place_cursor();
    }

    platform::Machine& m_machine;
    platform::Screen& m_screen;
    char* m_text;
    std::size_t m_capacity = 0;
    int m_row;
    int m_start;
    int m_end = 0;
    int m_cursor = 0;
    bool m_insert = true;
};

}  // namespace

int edit_line(platform::Machine& machine, char* text, std::size_t capacity)
{
    return LineEditor(machine, text, capacity).run();
}

}  // namespace zuz::ui
