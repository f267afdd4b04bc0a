// The drive table and the pieces that the emulated DOS's services share:
// the mapped drives with their current directories, the current drive, the
// critical-error handler and the change listener, and the turning of host
// errors into DOS errors (through the critical-error hook where DOS would
// meet a hardware error).
//
// Invariants: a drive's current directory is a list of DOS names (upper
// case, 8.3) from its root; the current drive is always a mapped drive once
// one has been selected.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_file_system.h"

namespace zuz::platform {

struct Drive {
    std::string host_folder;
    DriveKind kind = DriveKind::fixed;
    bool inserted = true;
    std::vector<std::string> current;
};

struct Dos::State {
    State(Screen& screen_, HostFileSystem& host_) : screen(screen_), host(host_) {}

    Screen& screen;
    HostFileSystem& host;
    std::array<std::optional<Drive>, 26> drives{};
    int current_drive = 2;
    CriticalErrorHandler handler;
    DriveEvents* events = nullptr;
    // Picks the hidden names of files being written; every name is created
    // exclusively, so a guessed one costs only another try.
    std::minstd_rand temporary_names{std::random_device{}()};

    // Calls the handler for a disk (drive number in the low byte) or, with
    // critical_error::device_not_disk, another device. Returns the error
    // the request then fails with: `ordinary` when the handler ignores the
    // error, fail_on_critical_error when it fails (or aborts) the request.
    DosError critical(std::uint8_t error_code, std::uint16_t device_word, DosError ordinary);
    // A failed host call on a drive: EIO and EROFS are hardware errors that
    // go through the hook, other errors become `ordinary` or their own DOS
    // error (a full disk, too many open files).
    DosError host_error(int negative_errno, int drive, DosError ordinary);
};

// A host descriptor that is closed when it goes out of scope.
class HostFd {
public:
    HostFd() = default;
    HostFd(HostFileSystem& host, int fd) : m_host(&host), m_fd(fd) {}
    HostFd(HostFd&& other) noexcept : m_host(other.m_host), m_fd(other.release()) {}
    HostFd& operator=(HostFd&& other) noexcept;
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    HostFileSystem* m_host = nullptr;
    int m_fd = -1;
};

}  // namespace zuz::platform
