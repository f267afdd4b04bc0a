// How Complete Installation changes a start-up file in the root of the
// start-up drive (config_drive).
//
// The old file is read whole first: its lines up to any end-of-file mark
// (0x1A) are the text the change works on, and every byte from the mark on
// is written again, unchanged, after the new text. The new text goes to the
// temporary file ROREVUVA.TMP in the same root and is then put in the old
// file's place with one rename over it: the old file is never deleted first, so at every
// moment the name holds either the complete old file or the complete new
// one. A start-up file that is not there is created with its first content,
// which takes its name only once it is complete. A file that is there but
// cannot be read whole is left alone. Whenever the file could not be
// changed, the temporary file is removed and the user is told which file it
// was, on the status line. A ZUZ drivers directory too long for the paths
// of its files (as Copy Files refuses it) changes nothing: the user is told
// why, then which file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/text_lines.h"

namespace zuz {

struct Session;

struct StartupFileChange {
    std::string_view name;        // "config.sys", formed with the drive as "%c:\config.sys"
    std::string_view shown_name;  // "CONFIG.SYS", as the message names it
    std::function<Lines(const Lines& old_lines)> changed;  // the new lines of a file that is there
    std::string new_file;         // the text of a file made afresh
};

// The temporary file's name, in the root of the start-up drive.
inline constexpr std::string_view startup_temporary_name = "rorevuva.tmp";

void change_startup_file(Session& session, const StartupFileChange& change);

}  // namespace zuz
