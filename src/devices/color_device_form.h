#pragma once

namespace zuz {

struct Session;

// The Select Color Device form. Returns when the user leaves it.
void select_color_device(Session& session);

}  // namespace zuz
