/*
 * Fills each line greedily: a word joins the current line if it fits with a space before it, else
 * it starts the next.
 */
#include "frontend/launcher/word_wrap.h"

namespace zuz::frontend {

std::vector<std::string> wrap_words(std::string_view text, int width)
{
    std::vector<std::string> lines;
    // With no room the cutting loop below would take nothing off a word and never end.
    if (width <= 0)
        return lines;
    const auto room = static_cast<std::size_t>(width);
    std::string line;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t space = text.find(' ', position);
        std::string_view word = text.substr(position, space == std::string_view::npos ? space : space - position);
        position = space == std::string_view::npos ? text.size() : space + 1;
        if (word.empty())
            continue;
        if (!line.empty() && line.size() + 1 + word.size() > room) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        // The line is empty whenever this runs. At width 4, "abcdefghij" gives "abcd" and "efgh",
        // and "ij" stays open for the next word.
        while (word.size() > room) {
            lines.emplace_back(word.substr(0, room));
            word.remove_prefix(room);
        }
        line += word;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace zuz::frontend
