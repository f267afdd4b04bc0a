// Whole text files through the emulated DOS, as the configuration writers
// read and write them.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace zuz {

// The file's text as text mode reads it (carriage returns before line
// feeds dropped, nothing from a byte 0x1A on). none only when the file was
// read to its end: a read error is never taken for the end.
platform::DosError read_text_file(platform::Dos& dos, std::string_view path, std::string& text);

// Creates or replaces the file with `text` in text mode. none only when the
// whole file has taken its name; otherwise the name is as it was, or, when
// only the last step failed (the folder's sync), holds the complete file.
platform::DosError write_text_file(platform::Dos& dos, std::string_view path, std::string_view text);

// Whether the file holds exactly what write_text_file puts there for `text`.
bool file_holds_text(platform::Dos& dos, std::string_view path, std::string_view text);

}  // namespace zuz
