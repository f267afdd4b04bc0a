// The directory check: a full path name, a drive that answers, and, with the
// user's leave, every missing level made from the root down. The current
// drive and its directory are put back on every road.
#include "files/directory_check.h"

#include <string>
#include <string_view>

#include "files/drive_check.h"
#include "files/saved_place.h"
#include "platform/ascii.h"
#include "state/session.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

using platform::DosError;
using platform::Machine;

// A directory, a backslash, an 8.3 file name and the terminator must fit a
// working buffer.
constexpr std::size_t longest_file_name = 12;
constexpr std::size_t longest_directory = WorkBuffer::capacity() - 1 - longest_file_name;

bool is_full_path_name(std::string_view path)
{
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
        return false;
    // A first character that is no drive letter would send the walk to
    // whatever drive is current; it is refused like a missing "X:\".
    return platform::drive_number(path[0]).has_value();
}

// "%s does not exist.  Create? (Y/N) "; here 0 (and so F1 and F7) means Yes.
bool create_prompt(Machine& machine, std::string_view path)
{
    const int column = machine.screen.cursor_column();
    const int row = machine.screen.cursor_row();
    const int answer = ui::status_yes_no(machine, std::string(path) + " does not exist.  Create? (Y/N) ", "Y\r 0", "N");
    ui::clear_status_line(machine);
    machine.screen.move_cursor(column, row);
    return answer == 1;
}

// Enters or makes each level after the drive root in turn. Every request
// names the path's drive ("C:CP10"), so a level is never made on another
// drive when the path's drive could not be selected. A refusal to make a
// level stops the walk: the levels below could only land in the wrong place.
void make_levels(Machine& machine, std::string_view path)
{
    const std::string drive_prefix(path.substr(0, 2));
    std::size_t position = 3;
    while (position < path.size()) {
        const std::size_t end = std::min(path.find('\\', position), path.size());
        const std::string level = drive_prefix + std::string(path.substr(position, end - position));
        position = end + 1;
        if (level.size() == drive_prefix.size())
            continue;
        if (machine.dos.change_directory(level) == DosError::none)
            continue;
        machine.dos.make_directory(level);
        if (machine.dos.change_directory(level) != DosError::none)
            return;
    }
}

int check_path(Session& session, std::string_view path)
{
    Machine& machine = session.machine;
    if (!is_full_path_name(path)) {
        ui::transient_message(machine, "Invalid entry.  Must include full path name. ", ui::Beep::yes);
        return 0;
    }
    machine.dos.select_drive(*platform::drive_number(path[0]));
    machine.dos.change_directory(std::string(path.substr(0, 2)) + "\\");
    const std::string root(path.substr(0, 3));
    if (check_drive(session, root.c_str()) != 1)
        return 0;
    if (machine.dos.change_directory(path) == DosError::none)
        return 1;
    if (!create_prompt(machine, path))
        return 0;
    make_levels(machine, path);
    // Only a path that can now be entered is a directory to go ahead with:
    // a level that a full disk refused, or a file where the path ends (a
    // typed C:\AUTOEXEC.BAT), is no directory. A drive that fails just as
    // the path is entered may well have made it: that is told as the
    // drive's failure, not as a path that was not made.
    switch (machine.dos.change_directory(path)) {
    case DosError::none:
        return 1;
    case DosError::path_not_found:
    case DosError::file_not_found:
    case DosError::access_denied:
    case DosError::invalid_drive:
        ui::transient_message(machine, "Could not make " + std::string(path), ui::Beep::no);
        return 0;
    default:
        tell_unreadable(session, std::string(path).c_str());
        return 0;
    }
}

}  // namespace

int check_directory(Session& session, const char* path)
{
    const SavedPlace place(session.machine.dos);
    const int result = check_path(session, path);
    restore_place(session, place);
    return result;
}

bool directory_fits(Session& session, std::string_view directory)
{
    if (directory.size() <= longest_directory)
        return true;
    ui::transient_message(session.machine, "Path too long.  Directories may have at most " +
                                               std::to_string(longest_directory) + " characters. ");
    return false;
}

}  // namespace zuz
