// The critical-error handler and the drive access check.
//
// The handler only notes a disk error in the session's hard_error_code and
// lets DOS carry on (ignore), so DOS never asks the user anything itself;
// check_drive looks at that note after probing a drive with a change of
// directory, and asks for the drivers disk while the drive is not ready.
#include "files/drive_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/saved_place.h"
#include "platform/dos/dos.h"
#include "state/session.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

using platform::Machine;

constexpr std::int16_t no_disk_error = -1;
constexpr std::int16_t drive_not_ready = 2;

enum class InsertAnswer { continue_probe, cancel };

// "Please insert the ZUZ drivers disk into A:\.  1 Continue; 2 Cancel " with
// the request, both digits, the C of Continue and the a of Cancel bright.
InsertAnswer insert_disk_prompt(Machine& machine, const char* path)
{
    ui::status_prompt(machine, "Please insert the ZUZ drivers disk into " + std::string(path) + ".  1 C");
    ui::set_normal(machine);
    machine.screen.write("ontinue; ");
    ui::set_bright(machine);
    machine.screen.write("2 ");
    ui::set_normal(machine);
    machine.screen.write("C");
    ui::set_bright(machine);
    machine.screen.write("a");
    ui::set_normal(machine);
    machine.screen.write("ncel ");
    ui::set_bright(machine);
    ui::beep(machine);
    const std::uint8_t key = ui::selection_loop(machine, "\r 1C2A0", '1');
    machine.screen.move_cursor(1, ui::status_row);
    machine.screen.clear_to_end_of_line();
    const bool cancelled = key == '2' || key == 'A' || key == '0' || machine.keyboard.gone();
    return cancelled ? InsertAnswer::cancel : InsertAnswer::continue_probe;
}

// Why a drive's disk image was refused, if it was: "The disk in A: cannot
// be used: " and the reason, in the normal colour, on the rows just above
// the status line, broken between words where it is longer than a row (two
// rows at most).
void tell_refusal(Machine& machine, const char* path)
{
    const std::string reason = machine.dos.disk_refusal(path[0]);
    if (reason.empty())
        return;
    const std::string text = std::string("The disk in ") + path[0] + ": cannot be used: " + reason + ".";
    constexpr std::size_t width = platform::Screen::columns;
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size() && rows.size() < 2;) {
        std::size_t end = std::min(text.size(), at + width);
        if (end < text.size()) {
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at)
                end = space;
        }
        rows.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(' ', end);
    }
    ui::set_normal(machine);
    int row = ui::status_row - static_cast<int>(rows.size());
    for (const std::string& line : rows) {
        machine.screen.move_cursor(1, row++);
        machine.screen.clear_to_end_of_line();
        machine.screen.write(line);
    }
}

}  // namespace

void tell_unreadable(Session& session, const char* path)
{
    Machine& machine = session.machine;
    tell_refusal(machine, path);
    ui::status_prompt(machine, "Could not read " + std::string(path) + ".  Press a key to continue.");
    ui::beep(machine);
    // Arrows and the other extended keys come back as 0 and do not count.
    while (ui::read_key(machine) == 0 && !machine.keyboard.gone()) {
    }
    ui::set_normal(machine);
}

void install_critical_error_handler(Session& session)
{
    session.machine.dos.set_critical_error_handler(
        [&session](std::uint16_t error_code, std::uint16_t device_word, std::uint16_t, std::uint16_t) {
            if ((device_word & platform::critical_error::device_not_disk) != 0) {
                session.machine.dos.print_string("device error$");
                return platform::CriticalAction::fail;
            }
            session.hard_error_code = static_cast<std::int16_t>(error_code & 0xFF);
            return platform::CriticalAction::ignore;
        });
}

void restore_place(Session& session, const SavedPlace& place)
{
    const platform::DosError error = place.restore();
    if (error != platform::DosError::none && error != platform::DosError::not_ready)
        tell_unreadable(session, place.directory().c_str());
}

int check_drive(Session& session, const char* path)
{
    Machine& machine = session.machine;
    const int column = machine.screen.cursor_column();
    const int row = machine.screen.cursor_row();
    const SavedPlace place(machine.dos);

    int result = 1;
    for (;;) {
        session.hard_error_code = no_disk_error;
        // Only the critical error matters: a path that does not exist on a
        // working drive still shows that the drive answers.
        machine.dos.change_directory(path);
        if (session.hard_error_code == no_disk_error)
            break;
        if (session.hard_error_code == drive_not_ready) {
            if (insert_disk_prompt(machine, path) == InsertAnswer::continue_probe)
                continue;
        } else {
            tell_unreadable(session, path);
        }
        result = 0;
        break;
    }

    // A drive that failed the probe has been told of already.
    if (result == 1)
        restore_place(session, place);
    else
        place.restore();
    machine.screen.move_cursor(column, row);
    return result;
}

}  // namespace zuz
