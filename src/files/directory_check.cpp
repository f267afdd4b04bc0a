#include "files/directory_check.h"

#include "shell/session.h"

namespace zuz {

int check_directory(Session&, const char*) { return 1; }

}  // namespace zuz
