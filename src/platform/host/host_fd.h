// Host descriptors owned by the code that opened them.
#pragma once

#include "platform/host/host_file_system.h"

namespace zuz::platform {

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
