// The notice shown instead of the screen while the window is too small for
// it: whole words on each line, centred, in as much of the window as there
// is. A window too small even for that gets a shorter notice, cut to fit.
#pragma once

#include <string>
#include <vector>

namespace zuz::frontend::terminal {

struct NoticeLine {
    int column = 1;  // from 1
    int row = 1;
    std::string text;

    friend bool operator==(const NoticeLine&, const NoticeLine&) = default;
};

std::vector<NoticeLine> size_notice(int columns, int rows);

}  // namespace zuz::frontend::terminal
