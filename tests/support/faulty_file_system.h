// A host file system for tests that passes every call on to a real one until
// a chosen call comes: that call then fails with a chosen error, once or for
// every matching call from then on, or the machine crashes there.
//
// Counting starts when a fault is armed: `fail(HostCall::write, 3, ...)`
// hits the third write after the call to fail(). A crash kills the file
// system at the failing call: that call and every later one fail with EIO
// and change nothing, except close, which still releases the descriptor.
// Nothing unwinds: the code above carries on against a dead disk, as it
// would when the disk itself died, and the files on the host stay exactly
// as a crash at that moment would have left them (apart from the page
// cache). A test that wants to see them at that moment, or to check that
// nothing changed after it, is told through on_crash.
//
// It wraps any HostFileSystem, so that whatever a drive keeps on the host
// (a folder's files, a disk image) can be failed call by call.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_file_system.h"

namespace zuz::testing {

using platform::HostCall;
using platform::HostEntry;
using platform::HostStatus;

enum class HostFault {
    disk_full,        // ENOSPC
    short_write,      // a write puts out only half of its bytes (none of one byte)
    write_protected,  // EROFS
    io_error,         // EIO
    access_denied,    // EACCES
    crash,            // the disk dies: EIO from then on
};

enum class FaultRepeat { once, from_then_on };

class FaultyFileSystem final : public platform::HostFileSystem {
public:
    explicit FaultyFileSystem(platform::HostFileSystem& inner) : m_inner(inner) {}

    // The `nth` call of kind `call` from now on (1: the next one) meets
    // `fault`; with FaultRepeat::from_then_on every later call of that kind
    // does too. No kind (std::nullopt) counts every call.
    void fail(std::optional<HostCall> call, int nth, HostFault fault,
              FaultRepeat repeat = FaultRepeat::once);
    void crash_at(std::optional<HostCall> call, int nth) { fail(call, nth, HostFault::crash); }
    // Disarms every fault (a crash stays a crash).
    void clear_faults() { m_rules.clear(); }

    // From now on the host is one without unnamed files (some file systems
    // that are not Linux's own): open_unnamed fails with EOPNOTSUPP.
    void refuse_unnamed_files() { m_unnamed_files = false; }

    // Runs `action` just before every open of an entry (open_at) with the
    // folder and the name, so that a test can change what stands there, as
    // another process racing the installer would. Empty: none.
    using BeforeOpen = std::function<void(int directory_fd, const std::string& name)>;
    void before_open(BeforeOpen action) { m_before_open = std::move(action); }

    // Runs `action` once, at the call the crash strikes, before that call
    // fails: the moment to record what the host holds.
    void on_crash(std::function<void()> action) { m_on_crash = std::move(action); }

    bool crashed() const { return m_crashed; }
    // The kind of the call that the crash struck, once there was one.
    std::optional<HostCall> crash_call() const { return m_crash_call; }
    // Calls of a kind made since construction, faulty ones included.
    int calls(HostCall call) const { return m_calls[static_cast<std::size_t>(call)]; }
    // Calls of every kind made since construction.
    int total_calls() const;

    int open_folder(const std::string& host_folder, FinalLink final_link) override;
    int entry_status(int directory_fd, const std::string& name, HostStatus& status) override;
    int reopen(int directory_fd) override;
    int open_at(int directory_fd, const std::string& name, int flags, mode_t mode) override;
    int open_unnamed(int directory_fd, mode_t mode) override;
    int list(int directory_fd, std::vector<HostEntry>& entries) override;
    int make_directory(int directory_fd, const std::string& name) override;
    int unlink(int directory_fd, const std::string& name, int flags) override;
    int rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
               const std::string& to_name, Replace replace) override;
    int link(int fd, int to_directory_fd, const std::string& to_name) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    off_t seek(int fd, off_t offset, int whence) override;
    int sync(int fd) override;
    int file_status(int fd, HostStatus& status) override;
    int change_mode(int fd, mode_t mode) override;
    int try_lock(int fd) override;
    int close(int fd) override;

private:
    struct Rule {
        std::optional<HostCall> call;
        int remaining;
        HostFault fault;
        FaultRepeat repeat;
        bool hit = false;
    };

    // The fault that meets this call, if any; a crash kills the disk here.
    std::optional<HostFault> check(HostCall call);

    platform::HostFileSystem& m_inner;
    std::vector<Rule> m_rules;
    BeforeOpen m_before_open;
    std::function<void()> m_on_crash;
    bool m_unnamed_files = true;
    std::array<int, static_cast<std::size_t>(HostCall::close) + 1> m_calls{};
    bool m_crashed = false;
    std::optional<HostCall> m_crash_call;
};

}  // namespace zuz::testing
