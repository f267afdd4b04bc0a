/*
 * Hands a descriptor from one HostFd to another, leaving -1 behind.
 */
#include "platform/host/host_fd.h"

namespace zuz::platform {

HostFd& HostFd::operator=(HostFd&& other) noexcept
{
    if (this != &other) {
        // Closes through the old host, so it precedes the m_host change.
        reset();
        m_host = other.m_host;
        m_fd = other.release();
    }
    return *this;
}

int HostFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void HostFd::reset()
{
    if (m_fd < 0)
        return;
    m_host->close(release());
}

}  // namespace zuz::platform
