#pragma once

namespace zuz {

struct Session;

// The installer's home screen; loads the settings on entry and returns when
// the user leaves it.
void run_main_menu(Session& session);

}  // namespace zuz
