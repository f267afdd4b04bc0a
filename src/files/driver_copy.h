// The copy of one ZUZ driver file into the ZUZ drivers directory.
#pragma once

namespace zuz {

struct Session;

// Copies the file `source` to `destination` (full file names) byte for
// byte, carrying on the caller's report at the cursor: the help text for a
// missing source, the question whether an existing destination may be
// overwritten, the verdict, and at last "Press a key to continue." on the
// status line, which takes one key whole. 1: copied; 0: not copied (the
// report says so, with a beep). The current drive and its directory are as
// they were.
int copy_driver_file(Session& session, const char* destination, const char* source);

}  // namespace zuz
