// One run of the installer: the machine it runs on, the user's settings, the
// directory to copy drivers from and the disk error code. A front end makes one and
// passes it by reference to every procedure; nothing of a run lives
// anywhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "state/fixed_text.h"
#include "state/install_settings.h"

namespace zuz {

struct Session {
    explicit Session(platform::Machine& machine_) : machine(machine_) {}

    platform::Machine& machine;
    InstallSettings settings;

    // The Copy Files menu's directory to copy from.
    WorkBuffer copy_from;

    // The settings file's full DOS path: in the directory that was current
    // when the settings were loaded, where they are saved again whatever the
    // current directory is by then.
    std::string settings_path;

    // The settings the run started with when radoviviv.set was there but
    // could not be read: the file is written over at the end only when the
    // user has changed one of them.
    std::optional<InstallSettings> settings_for_unreadable_file;

    // -1: no disk critical error since the last probe; else the DOS error
    // code of the last one. Written by the critical-error handler.
    std::int16_t hard_error_code = 0;
};

}  // namespace zuz
