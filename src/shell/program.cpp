#include "shell/program.h"

#include <cstdint>

#include "config/startup_file.h"
#include "files/drive_check.h"
#include "shell/main_menu.h"
#include "shell/notices.h"
#include "state/install_settings.h"
#include "state/session.h"
#include "ui/screen_conventions.h"

namespace zuz {

void run_installer(Session& session)
{
    platform::Machine& machine = session.machine;
    install_critical_error_handler(session);
    // A start-up file's temporary that a killed run left in a root goes
    // with the drive's other leftovers when the run first changes it.
    machine.dos.set_own_temporaries({std::string(startup_temporary_name)});
    // The user's own colours, without the blink bit, come back at the end.
    const std::uint8_t start_attribute = machine.screen.attribute_under_cursor() & 0x7F;

    ui::set_normal(machine);
    machine.screen.clear();
    show_title_screen(session);
    ui::pause(machine);

    if (ask_continue(session) == 'Y') {
        run_main_menu(session);
        // A run whose keys stopped coming was not left by the user: what it
        // was in the middle of is not saved.
        if (!machine.keyboard.gone() && settings_to_be_saved(session) &&
            save_settings(session) != platform::DosError::none)
            ui::transient_message(machine, "Settings not saved. ");
    }

    machine.screen.set_attribute(start_attribute);
    machine.screen.clear();
}

}  // namespace zuz
