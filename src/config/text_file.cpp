#include "config/text_file.h"

#include <algorithm>
#include <string>

namespace zuz {

namespace {

using platform::DosError;
using platform::FileMode;

// Reads start small, for the usual file of a few lines, and each is as
// large as all before it up to the largest, so that a long file is few
// pieces: the edges of the reads fall at every power of two of the text up
// to the largest, then at its every multiple. A line longer than a read
// makes its block longer.
constexpr std::size_t first_read_bytes = 4096;
constexpr std::size_t largest_read_bytes = 1024 * 1024;

// Reads the file whole, a block of whole lines at a time: what a block
// holds after its last line end begins the next one.
DosError read_file(platform::Dos& dos, std::string_view path, FileMode mode, Lines& lines)
{
    lines = Lines();
    platform::OpenResult file = dos.open(path, mode);
    if (!file.ok())
        return file.error;
    std::string block;
    for (std::size_t text_bytes = 0;;) {
        const std::size_t read_bytes = std::clamp(text_bytes, first_read_bytes, largest_read_bytes);
        const std::size_t used = block.size();
        block.resize(used + read_bytes);
        // A read error ends the reading like the end of the file; close
        // reports it.
        const platform::DosFile::ReadResult read = file.file.read(block.data() + used, read_bytes);
        block.resize(used + read.count);
        if (read.count == 0)
            break;
        text_bytes += read.count;
        const std::size_t feed = std::string_view(block).substr(used).rfind('\n');
        if (feed == std::string_view::npos)
            continue;
        std::string rest = block.substr(used + feed + 1);
        block.resize(used + feed + 1);
        lines.push_back(std::move(block));
        block = std::move(rest);
    }
    if (!block.empty())
        lines.push_back(std::move(block));
    return file.file.close();
}

}  // namespace

DosError read_text_file(platform::Dos& dos, std::string_view path, Lines& lines)
{
    return read_file(dos, path, FileMode::read_text, lines);
}

DosError write_text_file(platform::Dos& dos, std::string_view path, const Lines& lines)
{
    platform::OpenResult file = dos.open(path, FileMode::write_text);
    if (!file.ok())
        return file.error;
    // A failed write is kept by the file and reported again by close.
    for (const std::string_view piece : lines.pieces())
        if (file.file.write(piece) != DosError::none)
            break;
    return file.file.close();
}

bool file_holds_text(platform::Dos& dos, std::string_view path, const Lines& lines)
{
    Lines stored;
    if (read_file(dos, path, FileMode::read_binary, stored) != DosError::none)
        return false;
    std::string expected;
    for (const char c : join_lines(lines)) {
        if (c == '\n')
            expected += '\r';
        expected += c;
    }
    return join_lines(stored) == expected;
}

}  // namespace zuz
