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
//
// A power cut keeps less than a crash. A crash leaves every write before it
// on the disk, in order, as a killed process does; a power cut (or a host
// that crashes) keeps what was synced, and of the rest any part, a 512-byte
// sector at a time, in any order. Once a power cut is armed, the file
// system holds back every change since its last sync:
// - a write to a file, cut into the sectors it touches (a sector being the
//   file's bytes from a multiple of 512), until that file is synced;
// - a change of a folder's entries (a file created, renamed, unlinked or
//   linked from an unnamed one, a directory made or removed) until the
//   folder is synced (a sync of its directory descriptor); a rename between
//   two folders is held in each until that folder is synced.
// The held-back changes reach the host at once, as the page cache shows
// them: every read, listing and status through this file system sees them,
// as a process sees its own unsynced writes. What is held back is the disk's
// view: the bytes of each sector as the last sync left them, the file's size
// then, and the entries of each folder as its last sync left them. At the
// cut the real files and folders are put back to that view and then given
// the held-back changes that reached the disk, in the order they were made:
//   outcome k, for k up to the number held back: the first k changes (each
//     write whole, each folder change), the rest lost;
//   outcome above that: a subset drawn from a generator seeded with the
//     outcome's number, each sector of each write and each folder change
//     kept with one chance in two.
// A file's size at the cut is its size at its last sync, grown to the end
// of the furthest sector that reached the disk. From the cut on the file
// system is dead, as after a crash; the test then reads the real files with
// whatever tools it likes. Files are told apart by their device and inode,
// so every descriptor of one file shares its held-back writes; a file whose
// name was lost at the cut comes back under its old name with its synced
// bytes (as a copy, when no name of it is left to link). Nothing here
// truncates a file: the system never truncates one on the host.
#pragma once

#include <array>
#include <functional>
#include <memory>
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
    power_cut,        // the power fails: only what was synced is sure, then EIO
};

enum class FaultRepeat { once, from_then_on };

// How many seeded subsets a power-cut sweep plays at each cut, after every
// prefix of what was held back.
constexpr int power_cut_subsets = 8;

class FaultyFileSystem final : public platform::HostFileSystem {
public:
    explicit FaultyFileSystem(platform::HostFileSystem& inner);
    ~FaultyFileSystem() override;
    FaultyFileSystem(const FaultyFileSystem&) = delete;
    FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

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

    // Which of the possible disks a power cut leaves (see the top): 0 keeps
    // nothing held back, held_at_cut() everything, above that seeded
    // subsets of sectors and folder changes.
    void power_cut_outcome(int outcome) { m_cut_outcome = outcome; }
    // Cuts the power now, when a power cut is armed and has not struck: the
    // cut after the last call of an operation.
    void cut_power_now();
    // How many changes were held back at the power cut.
    int held_at_cut() const { return m_held_at_cut; }

    bool crashed() const { return m_crashed; }
    // The kind of the call that the crash struck, once there was one.
    std::optional<HostCall> crash_call() const { return m_crash_call; }
    // Calls of a kind made since construction, faulty ones included.
    int calls(HostCall call) const { return m_calls[static_cast<std::size_t>(call)]; }
    // Calls of every kind made since construction.
    int total_calls() const;
    // Opens of an entry (open_at) since construction that asked to write,
    // create or truncate it.
    int opens_for_writing() const { return m_opens_for_writing; }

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
    int set_modified_time(int fd, const timespec& time) override;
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
    // A call that changes the entry `name` of a folder, held back under a
    // power cut.
    int changing(int directory_fd, const std::string& name, const std::function<int()>& call);
    // Strikes the crash or the power cut at this call.
    void strike(HostCall call, HostFault fault);

    // The power-cut model (faulty_file_system.cpp), armed with the first
    // power-cut rule.
    struct PowerModel;
    std::unique_ptr<PowerModel> m_power;
    int m_cut_outcome = 0;
    int m_held_at_cut = 0;

    platform::HostFileSystem& m_inner;
    std::vector<Rule> m_rules;
    BeforeOpen m_before_open;
    std::function<void()> m_on_crash;
    bool m_unnamed_files = true;
    std::array<int, static_cast<std::size_t>(HostCall::close) + 1> m_calls{};
    int m_opens_for_writing = 0;
    bool m_crashed = false;
    std::optional<HostCall> m_crash_call;
};

}  // namespace zuz::testing
