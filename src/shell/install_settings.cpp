/*
 * Both functions do nothing and leave the session unchanged.
 */
#include "shell/install_settings.h"

#include "shell/session.h"

namespace zuz {

void load_settings(Session&) {}
void save_settings(Session&) {}

}  // namespace zuz
