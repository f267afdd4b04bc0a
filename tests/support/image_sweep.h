// Fault sweeps of installer operations on image drives: the modes a disk
// image meets, every read, write, seek and sync of it failing in turn.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/fault_sweep.h"

namespace zuz::testing {

// Sweeps input/output errors once and from then on, a full disk, a short
// write and a crash, expects every host call to have been a fault point in
// each, and prints the points per mode under the operation's name. A short
// write is followed by another of the rest: a host that then wrote nothing
// more would tear a directory entry, which a disk writes whole (one sector)
// or not at all, and no file system keeps its entries whole on such a host.
void sweep_image_faults(const FaultScenario& scenario, std::string_view operation);

// A file on an image as mtools reads it; nothing when it cannot.
std::optional<std::string> image_file(const std::string& image, std::string_view dos_path);

}  // namespace zuz::testing
