#include "config/config_sys.h"

#include <algorithm>
#include <iterator>

#include "catalogue/catalogue.h"
#include "config/startup_file.h"
#include "config/writers.h"
#include "platform/ascii.h"
#include "state/session.h"

namespace zuz {

namespace {

constexpr std::string_view base_driver_file = "ZOZUZE.SYS";

bool is_catalogue_driver_file(std::string_view file_name)
{
    const std::string upper = platform::ascii_upper(file_name);
    for (int class_number = 1; class_number <= 3; ++class_number)
        for (const DeviceEntry& entry : device_class_entries(class_number))
            if (!entry.driver_name.empty() && upper == std::string(entry.driver_name) + ".SYS")
                return true;
    return false;
}

// The file name (the last part of the path) that a DEVICE line loads, as
// it stands; empty for any other line.
std::string_view device_file_name(std::string_view line)
{
    std::size_t position = skip_blanks(line, 0);
    if (!word_at(line, position, "DEVICE"))
        return {};
    position = skip_blanks(line, position + 6);
    if (position >= line.size() || line[position] != '=')
        return {};
    position = skip_blanks(line, position + 1);
    const std::size_t end = std::min(line.find_first_of(" \t\r\n", position), line.size());
    const std::string_view path = line.substr(position, end - position);
    const std::size_t name_start = path.find_last_of("\\/:");
    return name_start == std::string_view::npos ? path : path.substr(name_start + 1);
}

Lines::Iterator last_base_line(const Lines& lines)
{
    const Lines::Iterator first = lines.begin();
    for (Lines::Iterator line = lines.end(); line != first;)
        if (is_base_driver_line(*--line))
            return line;
    return lines.end();
}

}  // namespace

ZuzDriverLines zuz_driver_lines(std::string_view zuz_path, std::string_view driver_name)
{
    const std::string path(zuz_path);
    return {"DEVICE=" + path + "\\" + std::string(driver_name) + ".SYS" + std::string(dos_line_end),
            "DEVICE=" + path + "\\" + std::string(base_driver_file) + " /T" + std::string(dos_line_end)};
}

bool is_zuz_device_line(std::string_view line) { return is_catalogue_driver_file(device_file_name(line)); }

bool is_base_driver_line(std::string_view line)
{
    return platform::ascii_upper(device_file_name(line)) == base_driver_file;
}

Lines config_sys_with_drivers(Lines lines, const ZuzDriverLines& drivers)
{
    std::string pair = drivers.device + drivers.base;
    const Lines::Iterator base = last_base_line(lines);
    if (base == lines.end()) {
        const Lines::Iterator last = lines.empty() ? lines.end() : std::prev(lines.end());
        if (last != lines.end() && !(*last).ends_with('\n') && !(*last).ends_with('\r'))
            lines.replace(last, lines.end(), std::string(*last) + std::string(dos_line_end) + pair);
        else
            lines.push_back(std::move(pair));
        return lines;
    }
    Lines::Iterator first = base;
    if (base != lines.begin() && is_zuz_device_line(*std::prev(base)))
        first = std::prev(base);
    lines.replace(first, std::next(base), std::move(pair));
    return lines;
}

Lines new_config_sys(const ZuzDriverLines& drivers)
{
    Lines lines;
    lines.push_back("FILES=20\r\nBUFFERS=20\r\n" + drivers.device + drivers.base);
    return lines;
}

void update_config_sys(Session& session)
{
    const ZuzDriverLines drivers = zuz_driver_lines(session.settings.zuz_path, session.settings.driver_name);
    change_startup_file(session, {.name = "config.sys",
                                  .shown_name = "CONFIG.SYS",
                                  .changed =
                                      [&drivers](const Lines& old_lines) {
                                          return config_sys_with_drivers(old_lines, drivers);
                                      },
                                  .new_file = join_lines(new_config_sys(drivers))});
}

}  // namespace zuz
