#include "files/startup_copy.h"

#include <string>

#include "state/session.h"

namespace zuz {

namespace {

// Reads one line of the source, at most the buffer's capacity, into the
// copy buffer; false at the end of the source.
bool read_line_piece(platform::DosFile& source, WorkBuffer& line, std::string& piece)
{
    piece.clear();
    while (piece.size() < line.capacity()) {
        const int byte = source.read_byte();
        if (byte < 0)
            break;
        piece += static_cast<char>(byte);
        if (byte == '\n')
            break;
    }
    line.assign(piece);
    return !piece.empty();
}

}  // namespace

bool copy_startup_file(Session& session)
{
    platform::Dos& dos = session.machine.dos;
    platform::OpenResult source = dos.open(session.name_buffer.view(), platform::FileMode::read_text);
    if (!source.ok())
        return source.error == platform::DosError::file_not_found;

    platform::OpenResult copy = dos.open(session.entry_buffer.view(), platform::FileMode::write_text);
    if (!copy.ok()) {
        source.file.close();
        return false;
    }
    // A line may hold a zero byte, so the piece is kept with its length.
    // A failed write is reported again by close.
    std::string piece;
    while (read_line_piece(source.file, session.copy_buffer, piece))
        copy.file.write(piece);
    session.copy_buffer.clear();
    // Dropped without close, a copy of a source that was cut short by a
    // read error never reaches its name.
    if (source.file.close() != platform::DosError::none)
        return false;
    return copy.file.close() == platform::DosError::none;
}

}  // namespace zuz
