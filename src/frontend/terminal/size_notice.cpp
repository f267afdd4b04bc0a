/*
 * Wraps a message to the window's width, falls back to a shorter one when it takes too many rows,
 * and centres what remains.
 */
#include "frontend/terminal/size_notice.h"

#include "frontend/terminal/cell_mapping.h"
#include "frontend/launcher/word_wrap.h"

namespace zuz::frontend::terminal {

std::vector<NoticeLine> size_notice(int columns, int rows)
{
    const std::string needed = std::to_string(minimum_terminal_columns) + "x" + std::to_string(minimum_terminal_rows);
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    std::vector<std::string> lines = wrap_words(
        "zuz-install needs a terminal of at least " + needed + "; this one is " + size +
            ". Please make the window larger.",
        columns);
    if (static_cast<int>(lines.size()) > rows)
        lines = wrap_words("Needs " + needed + ", is " + size + ".", columns);
    // Even the short text may be too tall; a zero or negative height leaves no lines.
    if (static_cast<int>(lines.size()) > rows)
        lines.resize(static_cast<std::size_t>(rows > 0 ? rows : 0));

    std::vector<NoticeLine> notice;
    // Halves round down, so an odd spare row falls below: 3 lines in 10 rows start at row 4.
    const int top = (rows - static_cast<int>(lines.size())) / 2 + 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Measured before the text is moved into the notice.
        const int width = static_cast<int>(lines[i].size());
        notice.push_back({(columns - width) / 2 + 1, top + static_cast<int>(i), std::move(lines[i])});
    }
    return notice;
}

}  // namespace zuz::frontend::terminal
