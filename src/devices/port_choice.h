// The port of the output device: a parallel port, a serial port with its
// line parameters, or an output file named by its full path.
#pragma once

namespace zuz {

struct Session;

// The port choice line on the status line and what its answer leads to.
// The port text and its two flags change together or not at all.
void choose_port(Session& session);

}  // namespace zuz
