#include "config/text_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace zuz {

namespace {

using platform::DosError;
using platform::FileMode;

constexpr char end_of_file_mark = '\x1a';

// Room for the whole file as its drive gives its size, and room for a line
// end after it (where the reading finds the end): a file is held once, in
// one block. One whose size the drive
// cannot tell, or that has grown since, gets room for more as it goes,
// twice as much each time. The bytes are read in binary, straight into the
// room, which is never filled first.
class WholeFile {
public:
    explicit WholeFile(std::optional<std::size_t> size) { grow(size ? *size + room_after : room_without_size); }

    // Reads to the end; false on a read error.
    bool read(platform::DosFile& file)
    {
        for (;;) {
            if (m_size == m_room)
                grow(2 * m_room);
            const platform::DosFile::ReadResult read = file.read(m_bytes.get() + m_size, m_room - m_size);
            if (read.error != DosError::none)
                return false;
            if (read.count == 0)
                return true;
            m_size += read.count;
        }
    }

    // The text up to the first end-of-file mark; what stands from the mark
    // on goes to `after_mark` (when given), before the room after the text
    // can take a line end.
    void end_at_mark(std::string* after_mark)
    {
        const void* mark = std::memchr(m_bytes.get(), end_of_file_mark, m_size);
        if (mark == nullptr)
            return;
        const auto text_size = static_cast<std::size_t>(static_cast<const char*>(mark) - m_bytes.get());
        if (after_mark)
            after_mark->assign(m_bytes.get() + text_size, m_size - text_size);
        m_size = text_size;
    }

    void move_to(Lines& lines) { lines.push_back(std::move(m_bytes), m_size, m_room); }

private:
    static constexpr std::size_t room_without_size = 64 * 1024;
    // Where the last line may get its line end.
    static constexpr std::size_t room_after = dos_line_end.size();

    void grow(std::size_t room)
    {
        auto bytes = std::make_unique_for_overwrite<char[]>(room);
        std::copy_n(m_bytes.get(), m_size, bytes.get());
        m_bytes = std::move(bytes);
        m_room = room;
    }

    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
    std::size_t m_room = 0;
};

}  // namespace

// The file is read whole in binary, into one block of its size.
DosError read_text_file(platform::Dos& dos, std::string_view path, Lines& lines, std::string* after_mark)
{
    lines = Lines();
    if (after_mark)
        after_mark->clear();
    platform::OpenResult file = dos.open(path, FileMode::read_binary);
    if (!file.ok())
        return file.error;
    WholeFile text(file.file.stored_size());
    // A read error ends the reading; close reports it.
    if (text.read(file.file)) {
        text.end_at_mark(after_mark);
        text.move_to(lines);
    }
    return file.file.close();
}

DosError write_text_file(platform::Dos& dos, std::string_view path, const Lines& lines, std::string_view after_mark)
{
    platform::OpenResult file = dos.open(path, FileMode::write_binary);
    if (!file.ok())
        return file.error;
    // A failed write is kept by the file and reported again by close.
    bool written = true;
    for (const std::string_view piece : lines.pieces())
        if (file.file.write(piece) != DosError::none) {
            written = false;
            break;
        }
    if (written && !after_mark.empty())
        file.file.write(after_mark);
    return file.file.close();
}

bool file_holds_text(platform::Dos& dos, std::string_view path, const Lines& lines, std::string_view after_mark)
{
    platform::OpenResult file = dos.open(path, FileMode::read_binary);
    if (!file.ok())
        return false;
    // The file is compared a block at a time, never held whole.
    constexpr std::size_t block_bytes = 64 * 1024;
    const auto block = std::make_unique_for_overwrite<char[]>(block_bytes);
    bool same = true;
    const auto compare = [&](std::string_view piece) {
        while (same && !piece.empty()) {
            const platform::DosFile::ReadResult read =
                file.file.read(block.get(), std::min(block_bytes, piece.size()));
            same = read.count > 0 && piece.starts_with(std::string_view(block.get(), read.count));
            piece.remove_prefix(std::min(read.count, piece.size()));
        }
    };
    for (const std::string_view piece : lines.pieces())
        compare(piece);
    compare(after_mark);
    // Nor does the file hold more.
    same = same && file.file.read(block.get(), 1).count == 0;
    return file.file.close() == DosError::none && same;
}

}  // namespace zuz
