// What the driver copy's sweeps share: the new driver on the diskette, and
// whether the screen shows a text.
#pragma once

#include <string>
#include <string_view>

#include "platform/pc/screen.h"
#include "support/test_session.h"

namespace zuz::testing {

// More than one block of the copy, every byte value among them.
inline const std::string& new_driver()
{
    static const std::string bytes = [] {
        std::string made(70000, '\0');
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
        return made;
    }();
    return bytes;
}

inline bool screen_shows(const TestSession& t, std::string_view text)
{
    for (int row = 1; row < platform::Screen::rows; ++row)
        if (t.row_text(row).find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace zuz::testing
