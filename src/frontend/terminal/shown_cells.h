// What a terminal shows of the PC screen, cell by cell: the part of a
// display that decides which cells to send, shared by the terminal display
// and the cast recorder. Nothing here sends anything.
//
// A terminal row is looked at again only when the screen row it shows has
// changed since (the screen model counts each row's changes); then only the
// runs of cells that differ from what the row shows are sent, each in one
// piece. Until the first update, and after forget(), every shown cell
// counts as changed, so the next update sends the whole view.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "frontend/terminal/cell_mapping.h"
#include "platform/pc/screen.h"

namespace zuz::frontend::terminal {

class ShownCells {
public:
    using Row = std::span<const platform::Cell, platform::Screen::columns>;
    using Run = std::span<const platform::Cell>;

    // Two runs of a row that fewer than `bridged_cells` unchanged cells
    // part are sent as one, unchanged cells and all: for a terminal, a few
    // cells cost less than moving its cursor over them.
    explicit ShownCells(std::size_t bridged_cells = 0) : m_bridged(bridged_cells) {}

    // The terminal may have lost what it showed (a resize, a notice).
    void forget() { m_known = false; }

    // The terminal shows `blank` in every cell (it has just been cleared):
    // the next update sends only the cells that differ from it.
    void assume_cleared(platform::Cell blank)
    {
        m_cells.fill(blank);
        m_rows.fill(Seen{});
        m_known = true;
    }

    // Calls draw(terminal_row, column, run), rows and columns from 1, for
    // each run of cells of `screen` in the view of `layout` that the
    // terminal shows otherwise, and notes that it now shows them.
    // `terminal_rows` is the terminal's height. Returns whether it drew.
    template <class Draw>
    bool update(const platform::Screen& screen, const ViewLayout& layout, int terminal_rows, Draw&& draw)
    {
        bool drawn = false;
        const int rows = std::min(terminal_rows, platform::Screen::rows);
        for (int terminal_row = 1; terminal_row <= rows; ++terminal_row) {
            const int screen_row = screen_row_for(layout, terminal_row);
            if (screen_row == 0)
                continue;
            Seen& seen = m_rows[static_cast<std::size_t>(terminal_row - 1)];
            const std::uint64_t changes = screen.row_changes(screen_row);
            if (m_known && seen.screen_row == screen_row && seen.changes == changes)
                continue;
            if (update_row(terminal_row, screen.row_cells(screen_row), draw))
                drawn = true;
            seen = {screen_row, changes};
        }
        m_known = true;
        return drawn;
    }

private:
    // The screen row a terminal row shows, with that row's change count then.
    struct Seen {
        int screen_row = 0;
        std::uint64_t changes = 0;
    };

    template <class Draw>
    bool update_row(int terminal_row, Row cells, Draw& draw)
    {
        static_assert(sizeof(platform::Cell) == 2 && std::has_unique_object_representations_v<platform::Cell>,
                      "cells compare as bytes");
        platform::Cell* const shown =
            &m_cells[static_cast<std::size_t>((terminal_row - 1) * platform::Screen::columns)];
        if (m_known && std::memcmp(shown, cells.data(), cells.size_bytes()) == 0)
            return false;
        constexpr std::size_t width = platform::Screen::columns;
        std::size_t first = 0;
        while (first < width) {
            if (m_known && shown[first] == cells[first]) {
                ++first;
                continue;
            }
            std::size_t end = first + 1;
            for (;;) {
                while (end < width && (!m_known || shown[end] != cells[end]))
                    ++end;
                std::size_t next = end;
                while (next < width && next - end < m_bridged && shown[next] == cells[next])
                    ++next;
                if (next == end || next == width || next - end >= m_bridged)
                    break;
                end = next;
            }
            draw(terminal_row, static_cast<int>(first) + 1, cells.subspan(first, end - first));
            std::copy(cells.begin() + static_cast<std::ptrdiff_t>(first),
                      cells.begin() + static_cast<std::ptrdiff_t>(end), shown + first);
            first = end;
        }
        return true;
    }

    std::array<platform::Cell, platform::Screen::columns * platform::Screen::rows> m_cells{};
    std::array<Seen, platform::Screen::rows> m_rows{};
    std::size_t m_bridged = 0;
    bool m_known = false;
};

}  // namespace zuz::frontend::terminal
