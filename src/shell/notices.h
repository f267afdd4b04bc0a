// The full screens that tell rather than ask: the title screen, the
// introduction with its continue question, and the reboot notice.
#pragma once

namespace zuz {

struct Session;

void show_title_screen(Session& session);
// 'Y' for Y, Enter or space; 'N' for N; '0' for 0, F1 or F7.
char ask_continue(Session& session);
void show_reboot_notice(Session& session);

}  // namespace zuz
