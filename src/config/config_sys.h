// The two lines that make DOS load the ZUZ drivers at boot, and where they
// go in CONFIG.SYS: the device's own driver first, then the base driver
// ZOZUZE.SYS with the switch /T, always one directly after the other.
//
// The base line is a DEVICE line that loads ZOZUZE.SYS (read as a ZUZ
// device line is: DEVICE, '=', a path whose last part is the file name, in
// any case); the last such line, the first line included, is the old one
// and becomes the new one. The line before it becomes the new device line
// only when it is a ZUZ device line; otherwise the device line is put in
// before the base line, so that no line of the user's is lost. A line that
// merely mentions ZOZUZE.SYS (a REM, a DEVICEHIGH, a path of that name) is
// the user's. Without a base line the pair goes at the end, after ending a
// last line that has no line end. Every other line stays as it is, byte for
// byte with its own line end, so the update done twice gives the file it
// gives once.
#pragma once

#include <string>
#include <string_view>

#include "config/text_lines.h"

namespace zuz {

struct ZuzDriverLines {
    std::string device;  // "DEVICE=C:\CP10\ZUZ\HPGLPLTR.SYS\r\n"
    std::string base;    // "DEVICE=C:\CP10\ZUZ\ZOZUZE.SYS /T\r\n"
};

ZuzDriverLines zuz_driver_lines(std::string_view zuz_path, std::string_view driver_name);

// A DEVICE line whose file name (the last part of its path, in any case) is
// the driver file of a device in the catalogue.
bool is_zuz_device_line(std::string_view line);
// A DEVICE line whose file name is ZOZUZE.SYS, in any case.
bool is_base_driver_line(std::string_view line);

Lines config_sys_with_drivers(Lines lines, const ZuzDriverLines& drivers);
// A CONFIG.SYS made afresh: FILES=20, BUFFERS=20 and the pair.
Lines new_config_sys(const ZuzDriverLines& drivers);

}  // namespace zuz
