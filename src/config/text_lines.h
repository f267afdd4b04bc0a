// Text files as the configuration writers change them: a list of whole
// lines, each holding its own line end ("\n", as text mode reads it) except
// perhaps the last, which a file may leave unended. A line is never cut,
// whatever its length. Matching looks at a lower-cased copy, with only the
// letters A to Z folded, as DOS knows letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuz {

using Lines = std::vector<std::string>;

Lines split_lines(std::string_view text);
std::string join_lines(const Lines& lines);

std::string lower_copy(std::string_view text);
// Whether the lower-cased copy of `line` holds `lower_word` anywhere.
bool mentions(std::string_view line, std::string_view lower_word);

// The position just after any blanks (spaces and tabs) from `position` on.
std::size_t skip_blanks(std::string_view line, std::size_t position);
// Whether `line` holds `upper_word` at `position`, in any case.
bool word_at(std::string_view line, std::size_t position, std::string_view upper_word);

}  // namespace zuz
