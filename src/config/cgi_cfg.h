// CGI.CFG, the ZUZ drivers' configuration file in the ZUZ drivers
// directory: key=value lines naming the driver, its port and orientation,
// the serial line and its flow control where the port is a COM port, the
// form feed of a printer, and then the lines that only some devices take,
// chosen by device code. It is written whole every time.
#pragma once

#include <string>

namespace zuz {

struct InstallSettings;

// The file's lines, each ended by CR LF.
std::string cgi_cfg_text(const InstallSettings& settings);

}  // namespace zuz
