/*
 * Checks each range against the slice, then shifts it by the slice's start.
 */
#include "platform/image/block_device.h"

#include <cerrno>

namespace zuz::platform::image {

Slice::Slice(std::unique_ptr<BlockDevice> whole, std::uint64_t begin, std::uint64_t size)
    : m_whole(std::move(whole)), m_begin(begin), m_size(size)
{
    const std::uint64_t whole_size = m_whole->size();
    // Subtracting cannot wrap as begin + size could: of 100 bytes, begin 60 leaves 40, so size 50
    // fails.
    if (begin > whole_size || size > whole_size - begin)
        m_size = 0;
}

int Slice::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    if (!inside(offset, bytes.size()))
        return -EIO;
    return m_whole->read_at(m_begin + offset, bytes);
}

int Slice::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    // Bytes past the slice may still lie inside m_whole.
    if (!inside(offset, bytes.size()))
        return -EIO;
    return m_whole->write_at(m_begin + offset, bytes);
}

}  // namespace zuz::platform::image
