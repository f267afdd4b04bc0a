#pragma once

#include <memory>
#include <string>

#include "frontend/launcher/front_end.h"

namespace zuz::frontend {
// The front end on the terminal of standard input and output, its
// description read (once, here) and the signals watched, but nothing sent to
// the terminal yet: it is taken over when the first screen is shown, and put
// back in finish(), and on SIGINT, SIGTERM, SIGHUP and crash signals.
// nullptr when an interactive run cannot start here, with the reason for
// the user in `reason` and its kind in `refusal`: standard input or output
// is not a terminal, or the terminal cannot show a full screen (TERM unset,
// dumb or not described), where a run line by line still can.
enum class TerminalRefusal { none, not_a_terminal, no_full_screen };
std::unique_ptr<FrontEnd> open_terminal_front_end(std::string& reason, TerminalRefusal& refusal);
}
