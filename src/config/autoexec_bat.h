// The line of AUTOEXEC.BAT that hands the ZUZ drivers directory to the
// drivers, "SET RIZAVOD=%s": it goes first, and every older line that sets
// the variable goes. A line that merely mentions it (a PATH that uses
// %RIZAVOD%, an ECHO, a REM) is kept, like every other line, byte for byte
// with its own line end; so is a line that sets it only under a condition
// (IF ... SET RIZAVOD=...), which is the user's own logic.
#pragma once

#include <string>
#include <string_view>

#include "config/text_lines.h"

namespace zuz {

// "SET RIZAVOD=C:\CP10\ZUZ", without a line end.
std::string rizavod_line(std::string_view zuz_path);

// After optional blanks and an optional '@' with optional blanks: SET,
// blanks, RIZAVOD, optional blanks and '=', in any case.
bool sets_rizavod(std::string_view line);

Lines autoexec_with_rizavod(const Lines& lines, std::string_view zuz_path);

}  // namespace zuz
