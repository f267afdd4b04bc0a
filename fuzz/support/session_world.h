// A session of the installer on one fixed drive C:, a folder of the
// sandbox, for targets that run pieces of the installer that never wait
// for a key. C: is the current drive, at its root.
#pragma once

#include "platform/host/host_file_system.h"
#include "platform/machine.h"
#include "state/session.h"
#include "support/check.h"
#include "support/no_keys_console.h"
#include "support/sandbox.h"

namespace zuz::fuzz {

struct SessionWorld {
    SessionWorld()
    {
        sandbox.make_directory("drive_c");
        check(machine.dos.mount('C', sandbox.path("drive_c"), platform::DriveKind::fixed) == platform::DosError::none,
              "drive C: can be mounted");
        machine.dos.select_drive(2);
    }

    Sandbox sandbox;
    NoKeysConsole console;
    platform::PosixFileSystem host;
    platform::Machine machine{console, host};
    Session session{machine};
};

}  // namespace zuz::fuzz
