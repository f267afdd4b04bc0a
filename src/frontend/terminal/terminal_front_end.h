#pragma once

#include <memory>
#include <string>

#include "frontend/front_end.h"

namespace zuz::frontend {
// Why an interactive run cannot start here (standard input not a terminal,
// TERM unset or dumb), as a message for the user; empty when it can.
std::string terminal_unavailable_reason();
// Takes over the terminal. Restores it in finish(), and on SIGINT, SIGTERM,
// SIGHUP and crash signals.
std::unique_ptr<FrontEnd> make_terminal_front_end();
}
