// The Copy Files menu: the directory to copy from (the root of drive A on
// every visit, changed only for this visit), and the copy of ZOZUZE.SYS and
// of the device's own driver from there into the ZUZ drivers directory, each
// after both directories have been checked.
#include "files/copy_files_menu.h"

#include <string>
#include <string_view>

#include "files/directory_check.h"
#include "files/driver_copy.h"
#include "files/typed_path.h"
#include "state/session.h"
#include "ui/hotkey_menu.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

using ui::MenuStep;

constexpr std::string_view drivers_disk_root = "A:\\";
constexpr std::string_view base_driver = "ZOZUZE.SYS";
constexpr std::string_view driver_extension = ".SYS";

// The separator is added by length alone: a drive root ("A:\") has its
// backslash, every longer text gets one, also one that ends with a
// backslash already.
std::string file_path(std::string_view directory, std::string_view file_name)
{
    std::string path(directory);
    if (directory.size() > 3)
        path += '\\';
    return path + std::string(file_name);
}

void change_copy_from(Session& session)
{
    const TypedPath typed =
        ask_path(session, {"Enter drive to copy from: ", session.copy_from.view(), PathKind::directory});
    if (typed.answer == PathAnswer::accepted)
        session.copy_from = typed.entry;
    ui::set_normal(session.machine);
}

// "Checking %s" and the directory check; true when the directory may be used.
bool checked(Session& session, std::string_view directory)
{
    platform::Machine& machine = session.machine;
    const WorkBuffer buffer(directory);
    ui::set_bright(machine);
    machine.screen.print("Checking %s\r\n", {directory});
    ui::set_normal(machine);
    return check_directory(session, buffer.c_str()) == 1;
}

void copy_file(Session& session, std::string_view file_name)
{
    platform::Machine& machine = session.machine;
    const std::string_view from = session.copy_from.view();
    const std::string_view to = session.settings.zuz_path.view();
    // The line editor keeps a typed directory well inside the limit, but the
    // ZUZ drivers path may come from a settings file at any length.
    if (!directory_fits(session, from) || !directory_fits(session, to))
        return;

    machine.screen.clear();
    if (!checked(session, from) || !checked(session, to))
        return;
    const WorkBuffer source(file_path(from, file_name));
    const WorkBuffer destination(file_path(to, file_name));

    ui::set_bright(machine);
    machine.screen.print("Copying %s from %s to %s\r\n", {file_name, from, to});
    ui::set_normal(machine);
    copy_driver_file(session, destination.c_str(), source.c_str());
}

ui::HotkeyMenu menu(Session& session)
{
    const InstallSettings& s = session.settings;
    const std::string device_driver = std::string(s.driver_name) + std::string(driver_extension);
    std::vector<ui::MenuItem> items{
        {'1', "  - Drive to copy from", 9, 'D', std::string(session.copy_from),
         ui::stay_after([&session] { change_copy_from(session); })},
        {'2', "  - Copy ZOZUZE.SYS to", 9, 'C', std::string(s.zuz_path),
         ui::stay_after([&session] { copy_file(session, base_driver); })},
        // The o of "Copy" is the hotkey; the C is item 2's.
        {'3', "  - Copy " + device_driver + " to", 10, 'o', std::string(s.zuz_path),
         ui::stay_after([&session, device_driver] { copy_file(session, device_driver); })},
        {'4', "  - Exit to main menu", 9, 'E'},
    };
    return {.title = "Copy Files", .items = std::move(items)};
}

}  // namespace

void copy_files_menu(Session& session)
{
    session.copy_from = drivers_disk_root;
    ui::run_hotkey_menu(session.machine, [&session] { return menu(session); });
}

}  // namespace zuz
