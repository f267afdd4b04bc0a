#include "files/startup_copy.h"

#include <string>

#include "state/fixed_text.h"

namespace zuz {

namespace {

// A line is read in pieces of at most a working buffer's length.
constexpr std::size_t piece_length = WorkBuffer::capacity();

// Reads one line of the source, or its next piece when it is longer; false
// at the end of the source.
bool read_line_piece(platform::DosFile& source, std::string& piece)
{
    piece.clear();
    while (piece.size() < piece_length) {
        const int byte = source.read_byte();
        if (byte < 0)
            break;
        piece += static_cast<char>(byte);
        if (byte == '\n')
            break;
    }
    return !piece.empty();
}

}  // namespace

bool copy_startup_file(platform::Dos& dos, std::string_view source_path, std::string_view copy_path)
{
    platform::OpenResult source = dos.open(source_path, platform::FileMode::read_text);
    if (!source.ok())
        return source.error == platform::DosError::file_not_found;

    platform::OpenResult copy = dos.open(copy_path, platform::FileMode::write_text);
    if (!copy.ok()) {
        source.file.close();
        return false;
    }
    // A line may hold a zero byte, so the piece is kept with its length.
    // A failed write is reported again by close.
    std::string piece;
    while (read_line_piece(source.file, piece))
        copy.file.write(piece);
    // Dropped without close, a copy of a source that was cut short by a
    // read error never reaches its name.
    if (source.file.close() != platform::DosError::none)
        return false;
    return copy.file.close() == platform::DosError::none;
}

}  // namespace zuz
