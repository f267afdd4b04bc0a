#include "shell/main_menu.h"

#include "shell/session.h"

namespace zuz {

void run_main_menu(Session&) {}

}  // namespace zuz
