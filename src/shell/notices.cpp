#include "shell/notices.h"

#include "shell/session.h"

namespace zuz {

void show_title_screen(Session&) {}
char ask_continue(Session&) { return 'N'; }
void show_reboot_notice(Session&) {}

}  // namespace zuz
