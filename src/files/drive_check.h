// Keeping disk trouble inside the installer's own screens: the
// critical-error handler and the drive access check.
#pragma once

namespace zuz {

class SavedPlace;
struct Session;

// Installs the handler on the machine's DOS for the rest of the run. A disk
// error is noted in hard_error_code and ignored; an error on another device
// prints "device error" and fails the request.
void install_critical_error_handler(Session& session);

// Probes the drive of `path` (a drive root such as "A:\") by changing into
// it. 1: the drive answered (perhaps after the insert-disk prompt); 0: the
// user cancelled, or another disk error was acknowledged. The current drive,
// its directory and the cursor are as they were on return.
int check_drive(Session& session, const char* path);

// How a disk error is told: "Could not read %s.  Press a key to continue."
// with the path, bright, and the beep; then a key (arrows and the other
// extended keys do not count). The message stays; the normal colour is set.
void tell_unreadable(Session& session, const char* path);

// Puts a noted place back. A directory that cannot be entered again is told
// as a disk error is (tell_unreadable, with that directory), never passed
// over: later requests would start from elsewhere. A diskette taken out is
// no failure: its directories went with it.
void restore_place(Session& session, const SavedPlace& place);

}  // namespace zuz
