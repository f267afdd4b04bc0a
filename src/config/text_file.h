// Whole text files through the emulated DOS, as the configuration writers
// read and write them.
#pragma once

#include <string_view>

#include "config/text_lines.h"
#include "platform/dos.h"

namespace zuz {

// The file's lines as text mode reads them (carriage returns before line
// feeds dropped, nothing from a byte 0x1A on), kept by the list. none only
// when the file was read to its end: a read error is never taken for the
// end.
platform::DosError read_text_file(platform::Dos& dos, std::string_view path, Lines& lines);

// Creates or replaces the file with `lines` in text mode. none only when the
// whole file has taken its name; otherwise the name is as it was, or, when
// only the last step failed (the folder's sync), holds the complete file.
platform::DosError write_text_file(platform::Dos& dos, std::string_view path, const Lines& lines);

// Whether the file holds exactly what write_text_file puts there for `lines`.
bool file_holds_text(platform::Dos& dos, std::string_view path, const Lines& lines);

}  // namespace zuz
