// Writing through the emulated DOS and reading back through mtools, for the
// tests of image drives.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "support/fat_tools.h"

namespace zuz::platform {

inline DosError write_file(Dos& dos, std::string_view path, std::string_view bytes)
{
    OpenResult opened = dos.open(path, FileMode::write_binary);
    if (!opened.ok())
        return opened.error;
    if (const DosError error = opened.file.write(bytes); error != DosError::none)
        return error;
    return opened.file.close();
}

// A file's bytes as mtools reads them, "(missing)" when it cannot.
inline std::string mtype(const std::string& image, std::string_view dos_path)
{
    bool found = false;
    std::string bytes = testing::read_file(image, dos_path, found);
    return found ? bytes : "(missing)";
}

}  // namespace zuz::platform
