// The image file under a drive, as a block device: bytes read and written
// at offsets through the host file system, so that a test's host can fail
// or crash any of these calls. Nothing is cached here.
//
// The device's size is the file's when it was opened: nothing past it is
// read or written, whatever the file becomes meanwhile. A diskette image
// without its unused tail is a device of the volume's size: the bytes past
// the file's end read as zeros, and a write there lengthens the file, never
// past the device. The file then reads as before but for the bytes written
// (a hole reads as the zeros it stood for), so no moment of the growth
// changes the volume otherwise, and the file never holds a byte outside the
// volume.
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
    // The device becomes `size` bytes, more than the file's, its missing
    // tail read as zeros.
    void read_tail_as_zeros(std::uint64_t size)
    {
        if (size > m_size)
            m_size = size;
    }
    // A file that ends early reads as -EIO (within the tail: as zeros).
    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    int flush() override { return m_host.sync(m_fd); }

private:
    HostFileSystem& m_host;
    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_file_bytes = m_size;  // where the file ended when opened
};

}  // namespace zuz::platform::image
