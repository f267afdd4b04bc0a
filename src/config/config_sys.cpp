#include "config/config_sys.h"

#include <algorithm>
#include <optional>

#include "config/startup_file.h"
#include "config/writers.h"
#include "devices/catalogue.h"
#include "platform/ascii.h"
#include "state/session.h"

namespace zuz {

namespace {

constexpr std::string_view base_driver_mark = "zozuze.sys";

bool is_catalogue_driver_file(std::string_view file_name)
{
    const std::string upper = platform::ascii_upper(file_name);
    for (int class_number = 1; class_number <= 3; ++class_number)
        for (const DeviceEntry& entry : device_class_entries(class_number))
            if (!entry.driver_name.empty() && upper == std::string(entry.driver_name) + ".SYS")
                return true;
    return false;
}

std::optional<std::size_t> last_base_line(const Lines& lines)
{
    for (std::size_t i = lines.size(); i-- > 0;)
        if (mentions(lines[i], base_driver_mark))
            return i;
    return std::nullopt;
}

}  // namespace

ZuzDriverLines zuz_driver_lines(std::string_view zuz_path, std::string_view driver_name)
{
    const std::string path(zuz_path);
    return {"DEVICE=" + path + "\\" + std::string(driver_name) + ".SYS\n", "DEVICE=" + path + "\\ZOZUZE.SYS /T\n"};
}

bool is_zuz_device_line(std::string_view line)
{
    std::size_t position = skip_blanks(line, 0);
    if (!word_at(line, position, "DEVICE"))
        return false;
    position = skip_blanks(line, position + 6);
    if (position >= line.size() || line[position] != '=')
        return false;
    position = skip_blanks(line, position + 1);
    const std::size_t end = std::min(line.find_first_of(" \t\r\n", position), line.size());
    const std::string_view path = line.substr(position, end - position);
    const std::size_t name_start = path.find_last_of("\\/:");
    return is_catalogue_driver_file(name_start == std::string_view::npos ? path : path.substr(name_start + 1));
}

Lines config_sys_with_drivers(Lines lines, const ZuzDriverLines& drivers)
{
    const std::optional<std::size_t> base = last_base_line(lines);
    if (!base) {
        if (!lines.empty() && !lines.back().ends_with('\n'))
            lines.back() += '\n';
        lines.push_back(drivers.device);
        lines.push_back(drivers.base);
        return lines;
    }
    lines[*base] = drivers.base;
    if (*base > 0 && is_zuz_device_line(lines[*base - 1]))
        lines[*base - 1] = drivers.device;
    else
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*base), drivers.device);
    return lines;
}

Lines new_config_sys(const ZuzDriverLines& drivers)
{
    return {"FILES=20\n", "BUFFERS=20\n", drivers.device, drivers.base};
}

void update_config_sys(Session& session)
{
    const ZuzDriverLines drivers = zuz_driver_lines(session.settings.zuz_path, session.settings.driver_name);
    change_startup_file(session, {.name = "config.sys",
                                  .shown_name = "CONFIG.SYS",
                                  .changed =
                                      [&drivers](std::string_view old_text) {
                                          return join_lines(config_sys_with_drivers(split_lines(old_text), drivers));
                                      },
                                  .new_file = join_lines(new_config_sys(drivers))});
}

}  // namespace zuz
