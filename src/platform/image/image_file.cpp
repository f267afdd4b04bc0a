/*
 * Moves bytes between a caller's buffer and a host descriptor for the image's block device. A
 * range outside the device is refused with -EIO before the descriptor is touched. Reads and writes
 * share the descriptor's position, so each seeks first.
 */
#include "platform/image/image_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace zuz::platform::image {

int ImageFile::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    if (!inside(offset, bytes.size()))
        return -EIO;
    if (const off_t at = m_host.seek(m_fd, static_cast<off_t>(offset), SEEK_SET); at < 0)
        return static_cast<int>(at);
    // The host may deliver less than asked, so offset advances with the buffer: at end of file it
    // shows whether reading stopped inside the original file or in the tail.
    while (!bytes.empty()) {
        const ssize_t count = m_host.read(m_fd, bytes.data(), bytes.size());
        if (count < 0)
            return static_cast<int>(count);
        if (count == 0) {
            // A file cut short under the run fails; past where it ended
            // when opened, its missing tail is empty sectors.
            if (offset < m_file_bytes)
                return -EIO;
            std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
            return 0;
        }
        offset += static_cast<std::uint64_t>(count);
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return 0;
}

int ImageFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (!inside(offset, bytes.size()))
        return -EIO;
    if (const off_t at = m_host.seek(m_fd, static_cast<off_t>(offset), SEEK_SET); at < 0)
        return static_cast<int>(at);
    return write_all(m_host, m_fd, bytes.data(), bytes.size());
}

}  // namespace zuz::platform::image
