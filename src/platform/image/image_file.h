// The image file under a drive: bytes read and written at offsets through
// the host file system, so that a test's host can fail or crash any of
// these calls. Nothing is cached here.
#pragma once

#include <cstdint>
#include <span>

#include "platform/host/host_file_system.h"

namespace zuz::platform::image {

class ImageFile {
public:
    ImageFile(HostFileSystem& host, int fd) : m_host(host), m_fd(fd) {}

    // 0 or the negated errno; a file that ends early reads as -EIO.
    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes);
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    int sync() { return m_host.sync(m_fd); }
    int fd() const { return m_fd; }
    HostFileSystem& host() { return m_host; }

private:
    HostFileSystem& m_host;
    int m_fd;
};

}  // namespace zuz::platform::image
