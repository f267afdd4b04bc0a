// The cursor motion of a terminal description (its cup capability), read
// once into pieces that each move fills in without the terminfo library:
// text, then the row or the column in decimal, padded to a width with
// spaces or zeros. Nearly every terminal's template is of that kind
// ("\E[%i%p1%d;%p2%dH"). One with any other operation (a character, a
// sum, a condition, a parameter but the first two, a %i after a parameter
// is taken) is not read, and the display formats it through the library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuz::frontend::terminal {

class CursorAddress {
public:
    // The template as TerminalDescription::text gives it (no padding).
    static std::optional<CursorAddress> read(std::string_view capability);
    // Row and column from 0, as the capability takes them.
    void append(std::string& out, int row, int column) const;

private:
    struct Piece {
        std::string text;
        int parameter = 0;  // 1 the row, 2 the column; 0 the text alone
        int width = 0;
        bool zeros = false;
    };
    std::vector<Piece> m_pieces;
    int m_increment = 0;  // %i: rows and columns counted from 1
};

}  // namespace zuz::frontend::terminal
