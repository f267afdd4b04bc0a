// Whole text files through the emulated DOS, as the configuration writers
// read and write them: byte for byte, each line with its own line end, so
// that a line the writers keep is stored again exactly as it was.
#pragma once

#include <string_view>

#include "config/text_lines.h"
#include "platform/dos/dos.h"

namespace zuz {

// The file's lines up to any byte 0x1A (where DOS ends a text file), with
// their bytes and line ends as stored, kept by the list. none only when the
// file was read to its end: a read error is never taken for the end.
platform::DosError read_text_file(platform::Dos& dos, std::string_view path, Lines& lines);

// Creates or replaces the file with the bytes of `lines`. none only when the
// whole file has taken its name; otherwise the name is as it was, or, when
// only the last step failed (the folder's sync), holds the complete file.
platform::DosError write_text_file(platform::Dos& dos, std::string_view path, const Lines& lines);

// Whether the file holds exactly the bytes of `lines`.
bool file_holds_text(platform::Dos& dos, std::string_view path, const Lines& lines);

}  // namespace zuz
