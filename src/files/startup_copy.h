// The saved copy of a start-up file (AUTOEXEC.BAT, CONFIG.SYS) that the
// main menu makes before anything changes them.
#pragma once

namespace zuz {

struct Session;

// Copies the start-up file named in the name buffer to the name in the entry
// buffer, both as text. The copy takes the target's place only when it is
// closed, and only after the whole source has been read, so a failed write
// or a failed read leaves no half copy and keeps an older one. A source that
// does not exist is no failure: there is nothing to copy. False when the
// copy could not be made.
bool copy_startup_file(Session& session);

}  // namespace zuz
