#include "config/text_file.h"

namespace zuz {

namespace {

using platform::DosError;
using platform::FileMode;

DosError read_file(platform::Dos& dos, std::string_view path, FileMode mode, std::string& bytes)
{
    bytes.clear();
    platform::OpenResult file = dos.open(path, mode);
    if (!file.ok())
        return file.error;
    for (int byte = file.file.read_byte(); byte >= 0; byte = file.file.read_byte())
        bytes += static_cast<char>(byte);
    return file.file.close();
}

}  // namespace

DosError read_text_file(platform::Dos& dos, std::string_view path, std::string& text)
{
    return read_file(dos, path, FileMode::read_text, text);
}

DosError write_text_file(platform::Dos& dos, std::string_view path, std::string_view text)
{
    platform::OpenResult file = dos.open(path, FileMode::write_text);
    if (!file.ok())
        return file.error;
    // A failed write is kept by the file and reported again by close.
    file.file.write(text);
    return file.file.close();
}

bool file_holds_text(platform::Dos& dos, std::string_view path, std::string_view text)
{
    std::string stored;
    if (read_file(dos, path, FileMode::read_binary, stored) != DosError::none)
        return false;
    std::string expected;
    for (char c : text) {
        if (c == '\n')
            expected += '\r';
        expected += c;
    }
    return stored == expected;
}

}  // namespace zuz
