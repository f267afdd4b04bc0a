#include "shell/program.h"

#include "shell/session.h"

namespace zuz {

void run_installer(Session&) {}

}  // namespace zuz
