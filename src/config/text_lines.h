// Text files as the configuration writers change them: a list of whole
// lines, each holding its bytes as stored and its own line end except
// perhaps the last, which a file may leave unended. A carriage return and a
// line feed together end a line, and so does either alone; a line is never
// cut, whatever its length. Matching folds only the letters A to Z, as DOS
// knows letters, and copies nothing.
//
// A start-up file may be many megabytes, so a list holds no line of its
// own: it is a row of pieces, each a view of a run of whole lines, and
// every piece but the last ends with a line end (never between the carriage
// return and the line feed of one). The pieces are views of
// the text the list was made from (which must then outlive it), or of text
// the list keeps: the blocks a file was read in and the lines put in by
// the writers. Copies of a list share what it keeps, so a copy costs one
// view per piece, and changing a few lines of a long file only cuts a piece
// or two.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace zuz {

// The line end of every line the writers put in, as DOS writes text.
constexpr std::string_view dos_line_end = "\r\n";

class Lines {
public:
    class Iterator;

    Lines();
    // The lines of `text`, which must outlive the list and its copies.
    explicit Lines(std::string_view text);

    bool empty() const { return m_pieces.empty(); }
    Iterator begin() const;
    Iterator end() const;
    // The text in order, a run of whole lines at a time.
    const std::vector<std::string_view>& pieces() const { return m_pieces; }

    // Adds a copy of `new_lines` (whole lines, kept by the list) at the end.
    void push_back(std::string_view new_lines);
    // Adds the first `size` bytes of `text`, which the list takes and keeps,
    // at the end. `text` has room for `room` bytes (at least `size`).
    void push_back(std::unique_ptr<char[]> text, std::size_t size, std::size_t room);
    // Gives a last line that has no line end the line end DOS writes: in
    // the room after it where it ends the text of a block the list took
    // (so that even a line of many megabytes is not copied), otherwise as
    // a line of the list's own.
    void end_last_line();
    // The lines for which `keep` holds, in order; a run of them stays one
    // piece. A kept line that ends in a carriage return alone and would come
    // to stand just before an empty line that ends in a line feed gets a
    // line feed too, so that the two do not become one line end.
    Lines filtered(bool (*keep)(std::string_view line)) const;
    // The last line for which `match` holds, or end(): the lines are
    // looked at from the last one back.
    Iterator find_last(bool (*match)(std::string_view line)) const;
    // Puts a copy of `new_lines` (whole lines, kept by the list; none for a
    // mere removal) in place of the lines from `first` up to, not including,
    // `last`, keeping lines apart as filtered does. Every iterator is
    // invalid afterwards; the one returned is at the first line after those
    // put in.
    Iterator replace(Iterator first, Iterator last, std::string_view new_lines);

private:
    // The index of the piece that starts at `position`, cutting one in two
    // where it falls inside.
    std::size_t cut_at(const Iterator& position);
    std::string_view keep(std::string_view text);
    // Where the piece before `index` ends in a carriage return alone and
    // the piece at `index` starts with a line feed, the two would read as
    // one line end: the line before gets a line feed too, as a piece of its
    // own. How many pieces that adds before `index` (0 or 1).
    std::size_t keep_apart(std::size_t index);
    bool pieces_end_with_line_ends() const;

    std::vector<std::string_view> m_pieces;
    // A block the list keeps: its first `size` bytes are text, and it has
    // room for `room`.
    struct Kept {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t room = 0;
    };
    std::shared_ptr<std::vector<Kept>> m_kept;
};

// A line of a list, found by its piece and where it starts in it.
class Lines::Iterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;

    std::string_view operator*() const { return m_line; }
    Iterator& operator++();
    Iterator operator++(int);
    Iterator& operator--();
    Iterator operator--(int);
    bool operator==(const Iterator& other) const { return m_piece == other.m_piece && m_offset == other.m_offset; }

private:
    friend class Lines;
    Iterator(const std::vector<std::string_view>& pieces, std::size_t piece, std::size_t offset);
    // The line from m_offset on: up to and including its line end, or to
    // the end of the piece.
    void find_line();

    const std::vector<std::string_view>* m_pieces = nullptr;
    std::size_t m_piece = 0;
    std::size_t m_offset = 0;
    std::string_view m_line;
};

// The lines of `text`, as views into it.
Lines split_lines(std::string_view text);
std::string join_lines(const Lines& lines);

// The position just after any blanks (spaces and tabs) from `position` on.
inline std::size_t skip_blanks(std::string_view line, std::size_t position)
{
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
        ++position;
    return position;
}

// Whether `line` holds `upper_word` at `position`, in any case.
inline bool word_at(std::string_view line, std::size_t position, std::string_view upper_word)
{
    if (position > line.size() || line.size() - position < upper_word.size())
        return false;
    for (std::size_t i = 0; i < upper_word.size(); ++i)
        if (platform::ascii_upper(line[position + i]) != upper_word[i])
            return false;
    return true;
}

}  // namespace zuz
