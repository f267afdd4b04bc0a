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

constexpr char end_of_file_mark = '\x1a';

enum class TextEnd { at_mark, at_file_end };

// Where the last line end of `fresh` ends, or npos. A carriage return last
// may yet be followed by its line feed, so it does not count.
std::size_t after_last_line_end(std::string_view fresh)
{
    const std::size_t end = fresh.size() - (fresh.back() == '\r' ? 1 : 0);
    const std::size_t last = end == 0 ? std::string_view::npos : fresh.find_last_of("\r\n", end - 1);
    return last == std::string_view::npos ? last : last + 1;
}

// Reads the file whole in binary, a block of whole lines at a time: what a
// block holds after its last line end begins the next one.
DosError read_file(platform::Dos& dos, std::string_view path, TextEnd text_end, Lines& lines)
{
    lines = Lines();
    platform::OpenResult file = dos.open(path, FileMode::read_binary);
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
        if (text_end == TextEnd::at_mark)
            if (const std::size_t mark = block.find(end_of_file_mark, used); mark != std::string::npos) {
                block.resize(mark);
                break;
            }
        const std::size_t cut = after_last_line_end(std::string_view(block).substr(used));
        if (cut == std::string_view::npos)
            continue;
        std::string rest = block.substr(used + cut);
        block.resize(used + cut);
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
    return read_file(dos, path, TextEnd::at_mark, lines);
}

DosError write_text_file(platform::Dos& dos, std::string_view path, const Lines& lines)
{
    platform::OpenResult file = dos.open(path, FileMode::write_binary);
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
    return read_file(dos, path, TextEnd::at_file_end, stored) == DosError::none &&
           join_lines(stored) == join_lines(lines);
}

}  // namespace zuz
