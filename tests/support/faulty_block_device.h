// A block device for tests that passes every call on to a real one (a
// container's export) until a chosen call comes: that call fails with EIO,
// once or for every call from then on, or the machine crashes or loses its
// power there. The faults are a block device's own, as FaultyFileSystem's
// are a host's: every read, write and flush is a fault point, and a flush
// is the point where writes become lasting.
//
// A crash kills the device at the failing call: that call and every later
// one fail with EIO and change nothing; what was written before stays, as
// a killed process leaves it with the server. A power cut keeps less: once
// one is armed, every write since the last flush is held back here (reads
// see it, as a process sees its own unsynced writes) and passed on at the
// next flush. At the cut the device gets, of what was held back:
//   outcome k, for k up to the number held back: the first k writes whole;
//   outcome above that: each 512-byte sector of each write with one chance
//     in two, drawn from a generator seeded with the outcome's number;
// in the order they were made, and is dead from then on.
//
// One set of faults serves every device its filter wraps (a run's
// container drives), counting their calls together.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image/block_device.h"
#include "support/faulty_file_system.h"

namespace zuz::testing {

enum class BlockCall { read, write, flush };

class BlockFaults {
public:
    // The `nth` call of kind `call` from now on (1: the next one; no kind:
    // every call counts) meets `fault`: io_error, crash or power_cut.
    void fail(std::optional<BlockCall> call, int nth, HostFault fault, FaultRepeat repeat = FaultRepeat::once);
    void clear_faults() { m_rule.reset(); }
    // Which disk a power cut leaves (see the top).
    void power_cut_outcome(int outcome) { m_cut_outcome = outcome; }
    // Cuts the power now, when a power cut is armed and has not struck.
    void cut_power_now();
    int held_at_cut() const { return m_held_at_cut; }
    bool crashed() const { return m_crashed; }
    int calls(BlockCall call) const { return m_calls[static_cast<std::size_t>(call)]; }
    int total_calls() const { return m_calls[0] + m_calls[1] + m_calls[2]; }

    // Wraps each device handed to it (for Dos::set_device_filter); the
    // faults must outlive the devices.
    platform::image::DeviceFilter filter();

private:
    class Device;
    struct Held {
        platform::image::BlockDevice* device;
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    struct Rule {
        std::optional<BlockCall> call;
        int remaining;
        HostFault fault;
        FaultRepeat repeat;
        bool hit = false;
    };

    // 0, or the negated errno that meets this call; a crash or a power cut
    // strikes here.
    int check(BlockCall call);
    void strike(HostFault fault);
    // Writes the held-back writes that reach `device` (all of them for
    // none) below, in order, and forgets them.
    void pass_on(platform::image::BlockDevice* device);

    std::optional<Rule> m_rule;
    bool m_power_armed = false;
    std::vector<Held> m_held;
    int m_cut_outcome = 0;
    int m_held_at_cut = 0;
    bool m_crashed = false;
    std::array<int, 3> m_calls{};
};

}  // namespace zuz::testing
