#pragma once

namespace zuz {

struct Session;

// The installer from start to end, on the session's machine.
void run_installer(Session& session);

}  // namespace zuz
