// What a terminal shows of the PC screen, cell by cell: the part of a
// display that decides which cells to send, shared by the terminal display
// and the cast recorder. Nothing here sends anything.
//
// Until the first update, and after forget(), every shown cell counts as
// changed, so the next update sends the whole view.
#pragma once

#include <array>
#include <cstddef>

#include "frontend/terminal/cell_mapping.h"
#include "platform/screen.h"

namespace zuz::frontend::terminal {

class ShownCells {
public:
    // The terminal may have lost what it showed (a resize, a notice).
    void forget() { m_known = false; }

    // Calls draw(terminal_row, column, cell), rows and columns from 1, for
    // each cell of `screen` in the view of `layout` that the terminal shows
    // otherwise, and notes that it now shows it. `terminal_rows` is the
    // terminal's height.
    template <class Draw>
    void update(const platform::Screen& screen, const ViewLayout& layout, int terminal_rows, Draw&& draw)
    {
        const int rows = terminal_rows < platform::Screen::rows ? terminal_rows : platform::Screen::rows;
        for (int terminal_row = 1; terminal_row <= rows; ++terminal_row) {
            const int screen_row = screen_row_for(layout, terminal_row);
            if (screen_row == 0)
                continue;
            for (int column = 1; column <= platform::Screen::columns; ++column) {
                const platform::Cell& cell = screen.cell(column, screen_row);
                platform::Cell& shown = m_cells[static_cast<std::size_t>(
                    (terminal_row - 1) * platform::Screen::columns + column - 1)];
                if (m_known && shown == cell)
                    continue;
                draw(terminal_row, column, cell);
                shown = cell;
            }
        }
        m_known = true;
    }

private:
    std::array<platform::Cell, platform::Screen::columns * platform::Screen::rows> m_cells{};
    bool m_known = false;
};

}  // namespace zuz::frontend::terminal
