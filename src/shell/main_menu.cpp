// The main menu: the installer's home screen, drawn afresh on every pass,
// with the actions it carries out itself (the drive of the start-up files,
// saved copies of them, the ZUZ drivers directory, leaving) and the hand-over
// to the other screens.
#include "shell/main_menu.h"

#include <string>
#include <string_view>

#include "config/writers.h"
#include "devices/color_device_form.h"
#include "files/copy_files_menu.h"
#include "files/startup_copy.h"
#include "files/typed_path.h"
#include "shell/notices.h"
#include "state/session.h"
#include "ui/hotkey_menu.h"
#include "ui/screen_conventions.h"

namespace zuz {

namespace {

using ui::MenuStep;

constexpr std::string_view drive_keys = "0\r ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr ui::MenuText help_lines[] = {
    {55, 1, "ZUZ Installation Problems?"},
    {55, 2, "(800) XXX.XXXX"},
};

struct StartupFile {
    std::string_view source;  // after the drive letter
    std::string_view proposed_copy;
};
constexpr StartupFile autoexec_bat{":\\AUTOEXEC.BAT", ":\\AUTOEXEC.SAV"};
constexpr StartupFile config_sys{":\\CONFIG.SYS", ":\\CONFIG.SAV"};

void select_config_drive(Session& session)
{
    platform::Machine& machine = session.machine;
    // Cleared in the bright colour, unlike a status-line prompt.
    ui::set_bright(machine);
    ui::clear_status_line(machine);
    machine.screen.write("Enter CONFIG.SYS drive: ");
    const std::uint8_t key = ui::selection_loop(machine, drive_keys, session.settings.config_drive);
    if (key >= 'A' && key <= 'Z')
        session.settings.config_drive = static_cast<char>(key);
}

// Written in whatever colour is current: bright, or normal after the
// directory check has asked the user something.
void show_not_saved(platform::Machine& machine)
{
    ui::transient_message(machine, "File not saved. ", ui::Beep::yes, ui::MessageColour::current);
}

void save_startup_copy(Session& session, const StartupFile& file)
{
    platform::Machine& machine = session.machine;
    const std::string drive(1, session.settings.config_drive);
    const std::string source = drive + std::string(file.source);
    const std::string proposed = drive + std::string(file.proposed_copy);

    const TypedPath typed = ask_path(session, {"Enter path and name for saved file: ", proposed, PathKind::file});
    switch (typed.answer) {
    case PathAnswer::abandoned:
        return;
    case PathAnswer::empty:
        ui::transient_message(machine, "Invalid path name.  File not saved. ");
        return;
    case PathAnswer::refused:
    case PathAnswer::kept:
    case PathAnswer::unknown:
        show_not_saved(machine);
        return;
    case PathAnswer::accepted:
    case PathAnswer::overwrite:
        break;
    }
    if (!copy_startup_file(machine.dos, source, typed.entry.view())) {
        show_not_saved(machine);
        return;
    }
    ui::clear_status_line(machine);
}

void select_zuz_location(Session& session)
{
    const TypedPath typed =
        ask_path(session, {"Enter ZUZ drivers path: ", session.settings.zuz_path.view(), PathKind::directory});
    if (typed.answer == PathAnswer::accepted)
        session.settings.zuz_path = typed.entry.view();
}

class MainMenu {
public:
    explicit MainMenu(Session& session) : m_session(session) {}

    void run()
    {
        ui::run_hotkey_menu(m_session.machine, [this] { return menu(); });
    }

private:
    ui::HotkeyMenu menu()
    {
        Session& session = m_session;
        const InstallSettings& s = session.settings;
        const auto leave = [this] { return exit_menu(); };
        std::vector<ui::MenuItem> items{
            {'1', "  - Select Color Device", 9, 'S', std::string(s.device_name),
             ui::stay_after([&session] { select_color_device(session); })},
            {'2', "  - Select CONFIG.SYS Location", 11, 'l', std::string(1, s.config_drive) + ":\\",
             ui::stay_after([&session] { select_config_drive(session); })},
            {'3', "  - Save Current AUTOEXEC.BAT", 22, 'A', {},
             ui::stay_after([&session] { save_startup_copy(session, autoexec_bat); })},
            {'4', "  - Save Current CONFIG.SYS", 22, 'C', {},
             ui::stay_after([&session] { save_startup_copy(session, config_sys); })},
            // The Z of "ZUZ" is the hotkey; G, the letter the menu once
            // showed there, still chooses the item.
            {'5', "  - Select ZUZ Files Location", 16, 'Z', std::string(s.zuz_path),
             ui::stay_after([&session] { select_zuz_location(session); }), "G"},
            {'6', "  - Copy ZUZ Files To Directory", 18, 'F', {},
             ui::stay_after([&session] { copy_files_menu(session); })},
            {'7', "  - Complete Installation", 18, 'I', {}, ui::stay_after([this] { complete_installation(); })},
            {'8', "  - Exit", 9, 'E', {}, leave},
        };
        return {.title = "ZUZ Installation", .items = std::move(items), .normal_texts = help_lines,
                .on_leave_key = leave};
    }

    void complete_installation()
    {
        if (ui::status_yes_no(m_session.machine,
                              "Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT? (Y/N) ")
            != 1)
            return;
        m_completed = 1;
        // A device without a driver file of its own (the IBM Colorjet) has
        // nothing for DOS to load: no file is changed for it.
        if (m_session.settings.driver_name.empty()) {
            ui::transient_message(m_session.machine, "This device has no ZUZ driver to install. ");
        } else {
            update_config_sys(m_session);
            update_autoexec(m_session);
            write_cgi_cfg(m_session);
        }
        show_reboot_notice(m_session);
    }

    MenuStep exit_menu()
    {
        if (m_completed == 1 ||
            ui::status_yes_no(m_session.machine, "Exit without completing installation? (Y/N) ") == 1)
            return MenuStep::leave;
        return MenuStep::stay;
    }

    Session& m_session;
    int m_completed = 0;
};

}  // namespace

void run_main_menu(Session& session)
{
    load_settings(session);
    // Without a file the defaults are used silently; a file that is there
    // but unreadable is worth a word, since its settings are not shown.
    if (session.settings_for_unreadable_file)
        ui::transient_message(session.machine, "Settings could not be read.  Defaults used. ");
    MainMenu(session).run();
}

}  // namespace zuz
