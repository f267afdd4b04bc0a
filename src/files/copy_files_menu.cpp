#include "files/copy_files_menu.h"

#include "state/session.h"

namespace zuz {

// The menu is not built yet: the item returns to the main menu at once.
void copy_files_menu(Session&) {}

}  // namespace zuz
