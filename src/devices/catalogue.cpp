/*
 * Answers every argument with no entries and no device.
 */
#include "devices/catalogue.h"

namespace zuz {

std::span<const DeviceEntry> device_class_entries(int) { return {}; }
std::optional<DeviceEntry> lookup_device(int) { return std::nullopt; }

}  // namespace zuz
