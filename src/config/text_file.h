// Whole text files through the emulated DOS, as the configuration writers
// read and write them: byte for byte, each line with its own line end, so
// that a line the writers keep is stored again exactly as it was.
//
// DOS reads a text file no further than its first byte 0x1A: the lines
// before it are the file's text, and whatever stands from it on (the mark
// included) is no line of it. A writer that changes the text keeps those
// bytes as they were, after the text it writes.
#pragma once

#include <string>
#include <string_view>

#include "config/text_lines.h"
#include "platform/dos/dos.h"

namespace zuz {

// The file's lines up to any byte 0x1A (where DOS ends a text file), with
// their bytes and line ends as stored, kept by the list; `after_mark` gets
// every byte from the first 0x1A on (empty without one). none only when the
// file was read to its end: a read error is never taken for the end.
platform::DosError read_text_file(platform::Dos& dos, std::string_view path, Lines& lines,
                                  std::string* after_mark = nullptr);

// Creates or replaces the file with the bytes of `lines`, then those of
// `after_mark`. none only when the whole file has taken its name;
// otherwise the name is as it was, or, when only the last step failed (the
// folder's sync), holds the complete file.
platform::DosError write_text_file(platform::Dos& dos, std::string_view path, const Lines& lines,
                                   std::string_view after_mark = {});

// Whether the file holds exactly the bytes of `lines`, then those of
// `after_mark`.
bool file_holds_text(platform::Dos& dos, std::string_view path, const Lines& lines,
                     std::string_view after_mark = {});

}  // namespace zuz
