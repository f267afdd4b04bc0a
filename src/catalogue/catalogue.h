// The built-in catalogue of output devices: three classes, each an array
// whose position 0 is a blank entry, so that position = code - base code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zuz {

struct DeviceEntry {
    std::string_view display_name;
    std::string_view driver_name;
    std::int16_t device_code;
};

// The whole array of a class (1 printers, 2 plotters, 3 film recorders),
// blank entry included: the devices are positions 1 to size() - 1. Empty for
// any other class number.
std::span<const DeviceEntry> device_class_entries(int class_number);

// The entry of a code; none for a code outside the classes.
std::optional<DeviceEntry> lookup_device(int device_code);

}  // namespace zuz
