// The Device Class menu and the paged device lists behind it: the way the
// user picks the output device from the catalogue.
#pragma once

namespace zuz {

struct Session;

// The Device Class menu, then the list of the chosen class (or none). The
// screen is left cleared for the caller to redraw.
void device_class_menu(Session& session);

// The pages of one class (1 printers, 2 plotters, 3 film recorders), 17
// devices to a page, from the first page on. A pick sets the device's code,
// name and driver together; backing out sets nothing. The last page shown
// is left on the screen.
void device_list(Session& session, int class_number);

}  // namespace zuz
