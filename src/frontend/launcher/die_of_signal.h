// Ending the process as a signal would have ended it, for the shell's sake.
#pragma once

namespace zuz::frontend {

// Puts back the signal's default action, lets it through and raises it; a
// signal whose default is not to end the process ends it with status
// 128 + signal.
[[noreturn]] void die_of_signal(int signal_number);

}  // namespace zuz::frontend
