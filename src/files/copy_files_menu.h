#pragma once

namespace zuz {

struct Session;

// The Copy Files menu: copies ZOZUZE.SYS and the device's driver into the
// ZUZ drivers directory. Returns when the user leaves it.
void copy_files_menu(Session& session);

}  // namespace zuz
