#include "config/writers.h"

#include "state/session.h"

namespace zuz {

// Not built yet: Complete Installation changes no file so far.
void update_config_sys(Session&) {}
void update_autoexec(Session&) {}
void write_cgi_cfg(Session&) {}

}  // namespace zuz
