// Reading the text of an emulator's configuration file: its lines, numbered
// from 1, with the blanks around them taken off.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/ascii.h"

namespace zuz::frontend {

inline std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Calls `each(line, number)` for every line of `text`, trimmed.
template <typename Each>
void for_each_line(std::string_view text, Each&& each)
{
    int number = 1;
    for (std::size_t start = 0; start <= text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        each(trimmed(text.substr(start, end - start)), number);
        start = end + 1;
    }
}

// A Windows host's absolute path ("C:\GAMES", "C:/GAMES", "\\SERVER\SHARE"),
// which names nothing on this host.
inline bool windows_path(std::string_view path)
{
    return (path.size() >= 3 && platform::drive_number(path[0]) && path[1] == ':' &&
            (path[2] == '\\' || path[2] == '/')) ||
           path.starts_with("\\\\");
}

}  // namespace zuz::frontend
