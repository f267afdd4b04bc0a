// The three files that Complete Installation produces or changes, in the
// order it runs them: CONFIG.SYS (config_sys.h), AUTOEXEC.BAT
// (autoexec_bat.h) and CGI.CFG (cgi_cfg.h). Each file comes out complete or
// is left as it was, and each writer tells the user on the status line when
// its file could not be changed.
#pragma once

namespace zuz {

struct Session;

void update_config_sys(Session& session);
void update_autoexec(Session& session);
void write_cgi_cfg(Session& session);

}  // namespace zuz
