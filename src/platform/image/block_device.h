// What a FAT volume is read from and written to: a run of bytes of a known
// size, read and written at offsets, flushed to lasting storage on request.
// The volume knows nothing of what holds the bytes: a whole image file, a
// partition of one, or any other container of a disk's sectors.
//
// Nothing is read or written outside a device: a read or write that
// reaches past its size fails with EIO before anything below is asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace zuz::platform::image {

class BlockDevice {
public:
    virtual ~BlockDevice() = default;

    // The bytes the device holds, from offset 0.
    virtual std::uint64_t size() const = 0;
    // 0 or the negated errno; -EIO for bytes outside the device.
    virtual int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) = 0;
    virtual int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // What was written reaches lasting storage: 0 or the negated errno.
    virtual int flush() = 0;

protected:
    bool inside(std::uint64_t offset, std::size_t count) const
    {
        const std::uint64_t end = size();
        return offset <= end && count <= end - offset;
    }
};

// The bytes `begin` up to `begin + size` of another device, as a device of
// their own from offset 0: a partition of a disk.
class Slice final : public BlockDevice {
public:
    // A slice that would reach past the end of `whole` holds no bytes.
    Slice(std::unique_ptr<BlockDevice> whole, std::uint64_t begin, std::uint64_t size);

    std::uint64_t size() const override { return m_size; }
    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    int flush() override { return m_whole->flush(); }

private:
    std::unique_ptr<BlockDevice> m_whole;
    std::uint64_t m_begin;
    std::uint64_t m_size;
};

// A device that others share: the disk of an image with drives on more
// than one of its partitions.
class SharedDevice final : public BlockDevice {
public:
    explicit SharedDevice(std::shared_ptr<BlockDevice> whole) : m_whole(std::move(whole)) {}

    std::uint64_t size() const override { return m_whole->size(); }
    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) override { return m_whole->read_at(offset, bytes); }
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        return m_whole->write_at(offset, bytes);
    }
    int flush() override { return m_whole->flush(); }

private:
    std::shared_ptr<BlockDevice> m_whole;
};

// What a container's disk passes through before the FAT engine sits on
// it: in a run nothing; in a test, a wrapper that fails its calls.
using DeviceFilter = std::function<std::unique_ptr<BlockDevice>(std::unique_ptr<BlockDevice>)>;

}  // namespace zuz::platform::image
