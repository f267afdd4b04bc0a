// Taking one edit of a text file back out of the file as it stands now,
// with the edits made since kept: the way a change of a start-up file is
// undone when the user has edited the file after the run.
//
// A line is its bytes with its own line end (a last line may have none),
// compared byte for byte. The edit from `before` to `left` is found as a
// diff of lines: runs of lines removed and lines added, each at a place
// between lines both texts share. It can be taken out of `now` when every
// line it added still stands in `now` as it was written (the lines of
// `left` are matched to those of `now` by the same diff) and, where it only
// removed lines, the lines around that place still stand next to each
// other. Then its added lines go and its removed lines come back at their
// place; every other line of `now` stays as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zuz::platform::undo {

struct RevertedText {
    std::string text;
    std::size_t kept_lines = 0;  // lines of `now` that the edit did not write
};

// Nothing when the edit cannot be taken out of `now` so, or when the texts
// are too long to compare.
std::optional<RevertedText> revert_edit(std::string_view before, std::string_view left, std::string_view now);

}  // namespace zuz::platform::undo
