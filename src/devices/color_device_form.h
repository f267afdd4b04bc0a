// The Select Color Device form: the device, its port and the page settings
// the driver is to use, each shown at column 40 and changed one at a time.
#pragma once

#include <string>

namespace zuz {

struct InstallSettings;
struct Session;

// Runs the form until the user leaves it; the screen is left as it is.
void select_color_device(Session& session);

// The port as the form shows it: the port text, a colon unless it names a
// file, and a serial port's parameters ("COM2:9600,N,8,1").
std::string port_display(const InstallSettings& settings);

}  // namespace zuz
