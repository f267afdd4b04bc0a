// The three files that Complete Installation produces or changes. Each does
// its work or reports its own failure on the status line.
#pragma once

namespace zuz {

struct Session;

void update_config_sys(Session& session);
void update_autoexec(Session& session);
void write_cgi_cfg(Session& session);

}  // namespace zuz
