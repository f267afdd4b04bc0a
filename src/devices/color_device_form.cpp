#include "devices/color_device_form.h"

#include "state/session.h"

namespace zuz {

// The form is not built yet: the item returns to the main menu at once.
void select_color_device(Session&) {}

}  // namespace zuz
