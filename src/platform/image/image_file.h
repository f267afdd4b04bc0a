// The image file under a drive, as a block device: bytes read and written
// at offsets through the host file system, so that a test's host can fail
// or crash any of these calls. Nothing is cached here.
//
// The device's size is the file's when it was opened: nothing past it is
// read or written, whatever the file becomes meanwhile.
#pragma once

#include <cstdint>
#include <span>

#include "platform/host/host_file_system.h"
#include "platform/image/block_device.h"

namespace zuz::platform::image {

class ImageFile final : public BlockDevice {
public:
    // `fd` stays open and owned by the caller.
    ImageFile(HostFileSystem& host, int fd, std::uint64_t size) : m_host(host), m_fd(fd), m_size(size) {}

    std::uint64_t size() const override { return m_size; }
    // A file that ends early reads as -EIO.
    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    int flush() override { return m_host.sync(m_fd); }

private:
    HostFileSystem& m_host;
    int m_fd;
    std::uint64_t m_size;
};

}  // namespace zuz::platform::image
