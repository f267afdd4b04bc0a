#include "config/text_lines.h"

#include <algorithm>
#include <cassert>
#include <cstring>


namespace zuz {

namespace {

// Where the line that starts at `position` of a piece ends: just after its
// line end, or at the end of the piece. The two bytes are looked for a run
// at a time; the carriage return only up to the first line feed.
std::size_t line_end(std::string_view piece, std::size_t position)
{
    const char* const start = piece.data() + position;
    const std::size_t rest = piece.size() - position;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', rest));
    const std::size_t up_to_feed = feed == nullptr ? rest : static_cast<std::size_t>(feed - start);
    if (const auto* ret = static_cast<const char*>(std::memchr(start, '\r', up_to_feed)); ret != nullptr) {
        const std::size_t after = static_cast<std::size_t>(ret - piece.data()) + 1;
        return after < piece.size() && piece[after] == '\n' ? after + 1 : after;
    }
    return feed == nullptr ? piece.size() : position + up_to_feed + 1;
}

// Just after the last carriage return or line feed before `end`, or 0.
std::size_t after_last_line_end_byte(std::string_view piece, std::size_t end)
{
    const char* const text = piece.data();
    const void* feed = ::memrchr(text, '\n', end);
    const std::size_t after_feed =
        feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1 : 0;
    const void* carriage_return = ::memrchr(text + after_feed, '\r', end - after_feed);
    return carriage_return != nullptr
        ? static_cast<std::size_t>(static_cast<const char*>(carriage_return) - text) + 1
        : after_feed;
}

// Where the line that ends at `end` of a piece (just after its line end, if
// it has one) starts.
std::size_t line_start(std::string_view piece, std::size_t end)
{
    // Its own line end is a line feed, a carriage return or both.
    std::size_t text_end = end;
    if (text_end > 0 && piece[text_end - 1] == '\n')
        --text_end;
    if (text_end > 0 && piece[text_end - 1] == '\r')
        --text_end;
    return after_last_line_end_byte(piece, text_end);
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

Lines::Iterator::Iterator(const std::vector<std::string_view>& pieces, std::size_t piece, std::size_t offset)
    : m_pieces(&pieces), m_piece(piece), m_offset(offset)
{
    find_line();
}

void Lines::Iterator::find_line()
{
    if (m_piece == m_pieces->size()) {
        m_line = {};
        return;
    }
    const std::string_view piece = (*m_pieces)[m_piece];
    m_line = piece.substr(m_offset, line_end(piece, m_offset) - m_offset);
}

Lines::Iterator& Lines::Iterator::operator++()
{
    m_offset += m_line.size();
    if (m_offset == (*m_pieces)[m_piece].size()) {
        ++m_piece;
        m_offset = 0;
    }
    find_line();
    return *this;
}

Lines::Iterator Lines::Iterator::operator++(int)
{
    Iterator before = *this;
    ++*this;
    return before;
}

Lines::Iterator& Lines::Iterator::operator--()
{
    if (m_offset == 0) {
        --m_piece;
        m_offset = (*m_pieces)[m_piece].size();
    }
    // The line before ends at m_offset, with its line end.
    const std::string_view piece = (*m_pieces)[m_piece];
    const std::size_t start = line_start(piece, m_offset);
    m_line = piece.substr(start, m_offset - start);
    m_offset = start;
    return *this;
}

Lines::Iterator Lines::Iterator::operator--(int)
{
    Iterator before = *this;
    --*this;
    return before;
}

Lines::Lines() : m_kept(std::make_shared<std::vector<Kept>>()) {}

Lines::Lines(std::string_view text) : Lines()
{
    if (!text.empty())
        m_pieces.push_back(text);
}

Lines::Iterator Lines::begin() const { return Iterator(m_pieces, 0, 0); }

Lines::Iterator Lines::end() const { return Iterator(m_pieces, m_pieces.size(), 0); }

std::string_view Lines::keep(std::string_view text)
{
    char* const bytes =
        m_kept->emplace_back(Kept{std::make_unique_for_overwrite<char[]>(text.size()), text.size(), text.size()})
            .bytes.get();
    std::ranges::copy(text, bytes);
    return {bytes, text.size()};
}

std::size_t Lines::cut_at(const Iterator& position)
{
    if (position.m_offset == 0)
        return position.m_piece;
    const std::string_view piece = m_pieces[position.m_piece];
    if (position.m_offset == piece.size())
        return position.m_piece + 1;
    const auto at = m_pieces.begin() + static_cast<std::ptrdiff_t>(position.m_piece);
    *at = piece.substr(0, position.m_offset);
    m_pieces.insert(at + 1, piece.substr(position.m_offset));
    return position.m_piece + 1;
}

Lines::Iterator Lines::replace(Iterator first, Iterator last, std::string_view new_lines)
{
    // Cutting at `first` leaves `last` where it was, one piece later.
    std::size_t to = cut_at(last);
    const std::size_t pieces_before = m_pieces.size();
    const std::size_t from = cut_at(first);
    to += m_pieces.size() - pieces_before;

    const auto at = m_pieces.begin() + static_cast<std::ptrdiff_t>(from);
    m_pieces.erase(at, m_pieces.begin() + static_cast<std::ptrdiff_t>(to));
    std::size_t after = from;
    if (!new_lines.empty()) {
        m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(from), keep(new_lines));
        ++after;
        after += keep_apart(after);
    }
    after += keep_apart(from);
    assert(pieces_end_with_line_ends());
    return Iterator(m_pieces, after, 0);
}

void Lines::push_back(std::string_view new_lines) { replace(end(), end(), new_lines); }

void Lines::push_back(std::unique_ptr<char[]> text, std::size_t size, std::size_t room)
{
    assert(room >= size);
    if (size == 0)
        return;
    m_pieces.emplace_back(m_kept->emplace_back(Kept{std::move(text), size, room}).bytes.get(), size);
    keep_apart(m_pieces.size() - 1);
    assert(pieces_end_with_line_ends());
}

void Lines::end_last_line()
{
    if (m_pieces.empty() || is_line_end(m_pieces.back().back()))
        return;
    std::string_view& last = m_pieces.back();
    // Copies of the list share its blocks, but none sees past the text of
    // one, and the bytes put after it are always the same.
    for (Kept& kept : *m_kept)
        if (kept.bytes.get() + kept.size == last.data() + last.size() &&
            kept.room - kept.size >= dos_line_end.size()) {
            std::ranges::copy(dos_line_end, kept.bytes.get() + kept.size);
            kept.size += dos_line_end.size();
            last = {last.data(), last.size() + dos_line_end.size()};
            return;
        }
    const Iterator line = std::prev(end());
    replace(line, end(), std::string(*line) + std::string(dos_line_end));
}

std::size_t Lines::keep_apart(std::size_t index)
{
    if (index == 0 || index >= m_pieces.size() || m_pieces[index - 1].back() != '\r' ||
        m_pieces[index].front() != '\n')
        return 0;
    const std::string_view before = m_pieces[index - 1];
    const std::size_t start = line_start(before, before.size());
    std::string line(before.substr(start));
    line += '\n';
    if (start == 0) {
        m_pieces[index - 1] = keep(line);
        return 0;
    }
    m_pieces[index - 1] = before.substr(0, start);
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(index), keep(line));
    return 1;
}

Lines Lines::filtered(bool (*keep)(std::string_view line)) const
{
    Lines lines;
    lines.m_kept = m_kept;
    const auto append = [&lines](std::string_view run) {
        lines.m_pieces.push_back(run);
        lines.keep_apart(lines.m_pieces.size() - 1);
    };
    for (const std::string_view piece : m_pieces) {
        std::size_t run = 0;  // where the run of kept lines before `position` starts
        for (std::size_t position = 0; position < piece.size();) {
            const std::size_t next = line_end(piece, position);
            if (!keep(piece.substr(position, next - position))) {
                if (position > run)
                    append(piece.substr(run, position - run));
                run = next;
            }
            position = next;
        }
        if (run < piece.size())
            append(piece.substr(run));
    }
    assert(lines.pieces_end_with_line_ends());
    return lines;
}

Lines::Iterator Lines::find_last(bool (*match)(std::string_view line)) const
{
    for (std::size_t piece = m_pieces.size(); piece-- > 0;) {
        const std::string_view text = m_pieces[piece];
        for (std::size_t end = text.size(); end > 0;) {
            const std::size_t start = line_start(text, end);
            if (match(text.substr(start, end - start)))
                return Iterator(m_pieces, piece, start);
            end = start;
        }
    }
    return end();
}

// Every piece but the last ends with a line end, and no carriage return at
// the end of one is followed by a line feed at the start of the next.
bool Lines::pieces_end_with_line_ends() const
{
    for (std::size_t i = 0; i + 1 < m_pieces.size(); ++i)
        if (m_pieces[i].empty() || !is_line_end(m_pieces[i].back()) ||
            (m_pieces[i].back() == '\r' && m_pieces[i + 1].front() == '\n'))
            return false;
    return true;
}

Lines split_lines(std::string_view text) { return Lines(text); }

std::string join_lines(const Lines& lines)
{
    std::size_t size = 0;
    for (const std::string_view piece : lines.pieces())
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : lines.pieces())
        text += piece;
    return text;
}

}  // namespace zuz
