// Writing through the emulated DOS and reading back through mtools, for the
// tests of image drives.
#pragma once

#include <gtest/gtest.h>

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

inline std::string read_dos_file(Dos& dos, std::string_view path, DosError& error)
{
    OpenResult opened = dos.open(path, FileMode::read_binary);
    error = opened.error;
    if (!opened.ok())
        return {};
    std::string bytes;
    char buffer[70000];
    for (;;) {
        const DosFile::ReadResult got = opened.file.read(buffer, sizeof buffer);
        if (got.error != DosError::none) {
            error = got.error;
            return bytes;
        }
        if (got.count == 0)
            break;
        bytes.append(buffer, got.count);
    }
    error = opened.file.close();
    return bytes;
}

// Bytes that differ from cluster to cluster, so that a misplaced cluster shows.
inline std::string patterned(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + (i * 7 + i / 512) % 61);
    return bytes;
}

// A file's bytes as mtools reads them, "(missing)" when it cannot.
inline std::string mtype(const std::string& image, std::string_view dos_path)
{
    bool found = false;
    std::string bytes = testing::read_file(image, dos_path, found);
    return found ? bytes : "(missing)";
}

// Compared without printing a file's bytes, which say nothing to a reader.
inline ::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    const std::string shown = got.size() < 40 ? "\"" + got + "\"" : std::to_string(got.size()) + " bytes";
    return ::testing::AssertionFailure() << shown << " where " << expected.size() << " bytes were expected";
}

}  // namespace zuz::platform
