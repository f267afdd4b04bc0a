/*
 * Splits a cup template into pieces, each holding literal text and at most one number to print
 * after it, then replays them for a given row and column. read() gathers text until a parameter
 * completes the piece; text left at the end forms a last piece with no parameter. One unsupported
 * operation makes it return nullopt, so append() never meets a half-read template.
 */
#include "frontend/terminal/cursor_address.h"

#include <charconv>

namespace zuz::frontend::terminal {

std::optional<CursorAddress> CursorAddress::read(std::string_view capability)
{
    CursorAddress address;
    Piece piece;
    bool pushed = false;  // a parameter was taken
    for (std::size_t at = 0; at < capability.size();) {
        const char c = capability[at++];
        if (c != '%') {
            piece.text += c;
            continue;
        }
        if (at >= capability.size())
            return std::nullopt;
        const char operation = capability[at++];
        if (operation == '%') {
            piece.text += '%';
        } else if (operation == 'i' && !pushed) {
            // One increment serves the whole template, so a %i after a parameter is refused: it
            // would also shift the number before it.
            address.m_increment = 1;  // once, however often it stands
        } else if (operation == 'p' && at < capability.size() &&
                   (capability[at] == '1' || capability[at] == '2')) {
            piece.parameter = capability[at++] - '0';
            pushed = true;
            // Printed at once, as %d, %Nd or %0Nd (N one digit).
            if (at + 1 >= capability.size() || capability[at] != '%')
                return std::nullopt;
            ++at;
            if (capability[at] == '0') {
                piece.zeros = true;
                ++at;
            }
            if (at < capability.size() && capability[at] >= '1' && capability[at] <= '9')
                piece.width = capability[at++] - '0';
            // A zero flag without a width, as in "%0d", is refused too.
            if (at >= capability.size() || capability[at] != 'd' || (piece.zeros && piece.width == 0))
                return std::nullopt;
            ++at;
            address.m_pieces.push_back(std::move(piece));
            piece = Piece{};
        } else {
            return std::nullopt;
        }
    }
    if (!piece.text.empty())
        address.m_pieces.push_back(std::move(piece));
    return address;
}

void CursorAddress::append(std::string& out, int row, int column) const
{
    for (const Piece& piece : m_pieces) {
        out += piece.text;
        if (piece.parameter == 0)
            continue;
        const int value = (piece.parameter == 1 ? row : column) + m_increment;
        // Room for any 32-bit int: at most ten digits and a sign.
        char digits[16];
        char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const auto length = static_cast<int>(end - digits);
        const bool negative = value < 0;
        // The sign goes before the zeros: -5 at width 3 gives "-05", but " -5" with spaces.
        if (negative && piece.zeros)
            out += '-';
        for (int pad = length; pad < piece.width; ++pad)
            out += piece.zeros ? '0' : ' ';
        out.append(digits + (negative && piece.zeros ? 1 : 0), end);
    }
}

}  // namespace zuz::frontend::terminal
