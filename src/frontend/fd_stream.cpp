/*
 * Collects output in a fixed buffer and writes it to the descriptor when the buffer is full, on a
 * flush and at destruction; the descriptor is not closed.
 */
#include "frontend/fd_stream.h"

#include <unistd.h>

#include <cerrno>

namespace zuz::frontend {

FdStreamBuf::FdStreamBuf(int fd) : m_fd(fd) { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }

FdStreamBuf::~FdStreamBuf() { drain(); }

bool FdStreamBuf::drain()
{
    const char* next = pbase();
    while (next < pptr()) {
        const ssize_t written = ::write(m_fd, next, static_cast<std::size_t>(pptr() - next));
        // A signal arrived before anything was written; the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Drops the unwritten bytes, so that later drains do not retry them.
            setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
            return false;
        }
        next += written;
    }
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    return true;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c)
{
    if (!drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FdStreamBuf::sync() { return drain() ? 0 : -1; }

}  // namespace zuz::frontend
