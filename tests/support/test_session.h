// A test machine with one run of the installer on it: the session that the
// installer's screens and writers take.
#pragma once

#include "state/session.h"
#include "support/test_machine.h"

namespace zuz::testing {

struct TestSession : TestMachine {
    explicit TestSession(DriveC drive_c = DriveC::folder) : TestMachine(drive_c) {}
    Session session{machine};
};

}  // namespace zuz::testing
