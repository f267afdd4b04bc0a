#include "files/drive_check.h"

#include "shell/session.h"

namespace zuz {

void install_critical_error_handler(Session&) {}
int check_drive(Session&, const char*) { return 1; }

}  // namespace zuz
