// The saved copy of a start-up file (AUTOEXEC.BAT, CONFIG.SYS) that the
// main menu makes before anything changes them.
#pragma once

#include <string_view>

#include "platform/dos/dos.h"

namespace zuz {

// Copies the start-up file `source` to `copy`, both as text. The copy takes the target's place only when it is
// closed, and only after the whole source has been read, so a failed write
// or a failed read leaves no half copy and keeps an older one. A source that
// does not exist is no failure: there is nothing to copy. False when the
// copy could not be made.
bool copy_startup_file(platform::Dos& dos, std::string_view source, std::string_view copy);

}  // namespace zuz
