#include "platform/undo/line_revert.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zuz::platform::undo {

namespace {

using Lines = std::vector<std::string_view>;

Lines lines_of(std::string_view text)
{
    Lines lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return lines;
}

// No start-up file comes near this many line pairs to compare.
constexpr std::size_t largest_comparison = std::size_t{1} << 24;

// For each line of `b`, the line of `a` it is matched to in a longest
// common subsequence, or npos.
std::optional<std::vector<std::size_t>> matched_lines(const Lines& a, const Lines& b)
{
    const std::size_t rows = a.size() + 1;
    const std::size_t columns = b.size() + 1;
    if (rows > largest_comparison / columns)
        return std::nullopt;
    // common[i][j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<std::uint32_t> common(rows * columns, 0);
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i * columns + j] = a[i] == b[j] ? common[(i + 1) * columns + j + 1] + 1
                                                   : std::max(common[(i + 1) * columns + j], common[i * columns + j + 1]);
    std::vector<std::size_t> match(b.size(), std::string_view::npos);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j]) {
            match[j++] = i++;
        } else if (common[(i + 1) * columns + j] >= common[i * columns + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return match;
}

constexpr std::size_t none = std::string_view::npos;

}  // namespace

std::optional<RevertedText> revert_edit(std::string_view before, std::string_view left, std::string_view now)
{
    const Lines old_lines = lines_of(before);
    const Lines left_lines = lines_of(left);
    const Lines now_lines = lines_of(now);
    const std::optional<std::vector<std::size_t>> edit = matched_lines(old_lines, left_lines);
    const std::optional<std::vector<std::size_t>> since = matched_lines(now_lines, left_lines);
    if (!edit || !since)
        return std::nullopt;

    // What goes: the lines of `now` the edit added. What comes back: each
    // run of removed lines, before the line of `now` at its place.
    std::vector<bool> taken_out(now_lines.size(), false);
    std::vector<std::vector<std::string_view>> put_back(now_lines.size() + 1);
    std::size_t old_next = 0;  // the first old line not yet accounted for
    std::size_t left_index = 0;
    while (old_next < old_lines.size() || left_index < left_lines.size()) {
        // One run of the edit: the left lines up to the next shared one, and
        // the old lines before the old line it is matched to.
        const std::size_t added_from = left_index;
        while (left_index < left_lines.size() && (*edit)[left_index] == none)
            ++left_index;
        const std::size_t old_until = left_index < left_lines.size() ? (*edit)[left_index] : old_lines.size();
        const std::size_t added_until = left_index;
        std::size_t place = none;
        for (std::size_t j = added_from; j < added_until; ++j) {
            if ((*since)[j] == none)
                return std::nullopt;  // a line the edit wrote was changed or removed since
            taken_out[(*since)[j]] = true;
            if (place == none)
                place = (*since)[j];
        }
        if (old_until > old_next && place == none) {
            // Lines removed with nothing added: their place lies between the
            // shared lines around it, which must still stand side by side.
            const std::size_t after = added_until < left_lines.size() ? (*since)[added_until] : now_lines.size();
            const std::size_t previous = added_from > 0 ? (*since)[added_from - 1] : none;
            if (after == none || (added_from > 0 ? previous == none || previous + 1 != after : after != 0))
                return std::nullopt;
            place = after;
        }
        for (std::size_t i = old_next; i < old_until; ++i)
            put_back[place].push_back(old_lines[i]);
        old_next = old_until + 1;
        ++left_index;
    }

    RevertedText reverted;
    std::vector<bool> written_by_edit(now_lines.size(), false);
    for (const std::size_t matched : *since)
        if (matched != none)
            written_by_edit[matched] = true;
    const auto add = [&reverted](std::string_view line) {
        // A line without its end gets one when another follows it.
        if (!reverted.text.empty() && reverted.text.back() != '\n')
            reverted.text += "\r\n";
        reverted.text += line;
    };
    for (std::size_t c = 0; c <= now_lines.size(); ++c) {
        for (const std::string_view line : put_back[c])
            add(line);
        if (c == now_lines.size())
            break;
        if (!taken_out[c])
            add(now_lines[c]);
        if (!written_by_edit[c])
            ++reverted.kept_lines;
    }
    return reverted;
}

}  // namespace zuz::platform::undo
