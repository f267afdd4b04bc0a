/*
 * Wraps block devices so that a chosen read, write or flush fails, or the machine crashes or loses
 * power there. Each wrapped device asks the shared BlockFaults before it passes a call on, so
 * calls are counted over all devices together. Once a power cut is armed, writes wait in one
 * shared list until their device is flushed; the cut decides which of them still reach the disk.
 * After that every read, write and flush fails.
 */
#include "support/faulty_block_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace zuz::testing {

using platform::image::BlockDevice;

// BlockFaults must outlive it, and writes waiting in m_held point at its inner device, so it must
// live until they are passed on.
class BlockFaults::Device final : public BlockDevice {
public:
    Device(BlockFaults& faults, std::unique_ptr<BlockDevice> inner) : m_faults(faults), m_inner(std::move(inner)) {}

    std::uint64_t size() const override { return m_inner->size(); }

    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) override
    {
        if (const int fault = m_faults.check(BlockCall::read); fault < 0)
            return fault;
        if (const int result = m_inner->read_at(offset, bytes); result < 0)
            return result;
        // What is held back shows through, in the order it was written.
        for (const Held& held : m_faults.m_held) {
            if (held.device != m_inner.get())
                continue;
            // Copies the overlap alone: a read of 1024 to 1536 and a held write of 1280 to 1792
            // share 1280 to 1536, which lands 256 bytes into the buffer.
            const std::uint64_t begin = std::max(offset, held.offset);
            const std::uint64_t end = std::min(offset + bytes.size(), held.offset + held.bytes.size());
            if (begin < end)
                std::memcpy(bytes.data() + (begin - offset), held.bytes.data() + (begin - held.offset), end - begin);
        }
        return 0;
    }

    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        if (const int fault = m_faults.check(BlockCall::write); fault < 0)
            return fault;
        // Asked here because a held write reports success at once and could not be refused later.
        if (!inside(offset, bytes.size()))
            return -EIO;
        if (!m_faults.m_power_armed)
            return m_inner->write_at(offset, bytes);
        m_faults.m_held.push_back({m_inner.get(), offset, {bytes.begin(), bytes.end()}});
        return 0;
    }

    int flush() override
    {
        if (const int fault = m_faults.check(BlockCall::flush); fault < 0)
            return fault;
        // Comes before the inner flush, so that the flush covers these writes. A power cut at this
        // call has struck in check already, while they were still held.
        m_faults.pass_on(m_inner.get());
        return m_inner->flush();
    }

private:
    BlockFaults& m_faults;
    std::unique_ptr<BlockDevice> m_inner;
};

// Counts from this call on. Writes made before a power cut is armed go straight through and are
// not held back.
void BlockFaults::fail(std::optional<BlockCall> call, int nth, HostFault fault, FaultRepeat repeat)
{
    m_rule = Rule{call, nth, fault, repeat};
    if (fault == HostFault::power_cut)
        m_power_armed = true;
}

platform::image::DeviceFilter BlockFaults::filter()
{
    return [this](std::unique_ptr<BlockDevice> inner) -> std::unique_ptr<BlockDevice> {
        return std::make_unique<Device>(*this, std::move(inner));
    };
}

int BlockFaults::check(BlockCall call)
{
    ++m_calls[static_cast<std::size_t>(call)];
    if (m_crashed)
        return -EIO;
    if (!m_rule || (m_rule->call && *m_rule->call != call))
        return 0;
    if (m_rule->hit)
        return m_rule->repeat == FaultRepeat::from_then_on ? -EIO : 0;
    // nth = 3 lets two matching calls pass and strikes the third.
    if (--m_rule->remaining > 0)
        return 0;
    m_rule->hit = true;
    if (m_rule->fault == HostFault::crash || m_rule->fault == HostFault::power_cut)
        strike(m_rule->fault);
    return -EIO;
}

// Keeps the order of writing, so where two writes overlap the later one wins. A null device passes
// on everything.
void BlockFaults::pass_on(BlockDevice* device)
{
    std::vector<Held> kept;
    for (Held& held : m_held) {
        if (device && held.device != device)
            kept.push_back(std::move(held));
        else
            held.device->write_at(held.offset, held.bytes);
    }
    m_held = std::move(kept);
}

void BlockFaults::strike(HostFault fault)
{
    if (m_crashed)
        return;
    if (fault == HostFault::power_cut) {
        m_held_at_cut = static_cast<int>(m_held.size());
        const auto count = static_cast<std::size_t>(m_cut_outcome);
        // With 3 writes held, outcomes 0 to 3 keep that many of the first ones; from 4 on the
        // number seeds the draw, so the same outcome gives the same disk again.
        if (count <= m_held.size()) {
            m_held.resize(count);
        } else {
            std::mt19937 draw(static_cast<std::uint32_t>(m_cut_outcome));
            std::vector<Held> sectors;
            for (const Held& held : m_held)
                for (std::size_t at = 0; at < held.bytes.size(); at += 512)
                    if (draw() % 2 == 0)
                        sectors.push_back({held.device, held.offset + at,
                                           {held.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                            held.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(at + 512, held.bytes.size()))}});
            m_held = std::move(sectors);
        }
        // Collected first, for pass_on(nullptr) empties the list.
        std::vector<BlockDevice*> devices;
        for (const Held& held : m_held)
            if (std::find(devices.begin(), devices.end(), held.device) == devices.end())
                devices.push_back(held.device);
        pass_on(nullptr);
        for (BlockDevice* device : devices)
            device->flush();
    }
    m_held.clear();
    m_crashed = true;
}

void BlockFaults::cut_power_now()
{
    if (m_power_armed && !m_crashed)
        strike(HostFault::power_cut);
}

}  // namespace zuz::testing
