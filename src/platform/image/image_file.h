// The image file under a drive: bytes read and written at offsets through
// the host file system, so that a test's host can fail or crash any of
// these calls. Nothing is cached here.
//
// Once confined to a volume's bytes, every read or write that reaches
// outside them fails with EIO before the host is asked: whatever the code
// above gets wrong, a volume never touches its neighbours in the image.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "platform/host/host_file_system.h"

namespace zuz::platform::image {

class ImageFile {
public:
    ImageFile(HostFileSystem& host, int fd) : m_host(host), m_fd(fd) {}

    // Only bytes `begin` up to `end` (not included) are read or written
    // from now on.
    void confine(std::uint64_t begin, std::uint64_t end)
    {
        m_begin = begin;
        m_end = end;
    }

    // 0 or the negated errno; a file that ends early reads as -EIO.
    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes);
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    int sync() { return m_host.sync(m_fd); }
    int fd() const { return m_fd; }
    HostFileSystem& host() { return m_host; }

private:
    bool inside(std::uint64_t offset, std::size_t size) const
    {
        return offset >= m_begin && offset <= m_end && size <= m_end - offset;
    }

    HostFileSystem& m_host;
    int m_fd;
    std::uint64_t m_begin = 0;
    std::uint64_t m_end = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace zuz::platform::image
