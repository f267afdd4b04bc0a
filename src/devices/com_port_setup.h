// The line parameters of a serial port: baud rate, parity, data bits, stop
// bits and XON/XOFF, each set on a choice line of its own.
#pragma once

namespace zuz {

struct Session;

// The setup menu for COM port `port_number` (1 to 4), which only names the
// port in the title: every port shares the one set of parameters. Returns
// when the user leaves, with the menu still on the screen.
void com_port_setup(Session& session, int port_number);

}  // namespace zuz
