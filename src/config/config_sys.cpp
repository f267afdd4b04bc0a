/*
 * Keeps the pair of driver lines in CONFIG.SYS current. update_config_sys builds the pair from the
 * settings and gives change_startup_file a rewrite for an existing file and a ready text for a
 * missing one. The rewrite looks for the base driver line from the end and swaps it for the pair,
 * and both of its line tests rest on the file name cut out of a DEVICE line.
 */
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
    // Only the file's name is folded to capitals; a catalogue name is compared as stored, so it
    // must be in capitals to match.
    const std::string upper = platform::ascii_upper(file_name);
    // Entries without a driver name are passed over, since they would match a file called just
    // ".SYS".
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
    std::size_t name_start = position;
    std::size_t end = position;
    // Each separator moves the start of the name past it, and a blank or line end stops the scan:
    // "C:\CP10\ZUZ\ZOZUZE.SYS /T" gives "ZOZUZE.SYS". A path ending in a separator gives an empty
    // name.
    for (; end < line.size(); ++end) {
        const char c = line[end];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            break;
        if (c == '\\' || c == '/' || c == ':')
            name_start = end + 1;
    }
    return line.substr(name_start, end - name_start);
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
    const std::string_view name = device_file_name(line);
    // The equal size rules out longer names, and the empty name of a line that loads nothing.
    return name.size() == base_driver_file.size() && word_at(name, 0, base_driver_file);
}

Lines config_sys_with_drivers(Lines lines, const ZuzDriverLines& drivers)
{
    std::string pair = drivers.device + drivers.base;
    const Lines::Iterator base = lines.find_last(is_base_driver_line);
    if (base == lines.end()) {
        lines.end_last_line();
        lines.push_back(pair);
        return lines;
    }
    Lines::Iterator first = base;
    // A base line that comes first has no line before it to step back to. When first stays on
    // base, that one line becomes two.
    if (base != lines.begin() && is_zuz_device_line(*std::prev(base)))
        first = std::prev(base);
    lines.replace(first, std::next(base), pair);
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
                                          // The rewrite edits its own copy of the list, passed by
                                          // value.
                                          return config_sys_with_drivers(old_lines, drivers);
                                      },
                                  .new_file = join_lines(new_config_sys(drivers))});
}

}  // namespace zuz
