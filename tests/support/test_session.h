// A test machine with one run of the installer on it: the session that the
// installer's screens and writers take.
#pragma once

#include "state/session.h"
#include "support/test_machine.h"

namespace zuz::testing {

struct TestSession : TestMachine {
    Session session{machine};
};

}  // namespace zuz::testing
