// DOS's error codes: what every request on a drive answers, and what the
// change journal's readers of old bytes answer with it.
#pragma once

#include <cstdint>

namespace zuz::platform {

// DOS's own error codes as the file services return them.
enum class DosError : std::uint16_t {
    none = 0,
    file_not_found = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    access_denied = 5,
    invalid_handle = 6,
    invalid_drive = 15,
    not_same_device = 17,
    write_protected = 19,
    not_ready = 21,
    write_fault = 29,
    read_fault = 30,
    general_failure = 31,
    sharing_violation = 32,  // another run holds the drive
    disk_full = 39,
    file_exists = 80,
    fail_on_critical_error = 83,
};

}  // namespace zuz::platform
