// Text that a test reads back line by line (a transcript, a cast).
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace zuz::testing {

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace zuz::testing
