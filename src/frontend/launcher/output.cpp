/*
 * Gathers text and hands it on in blocks through deliver, which writes to a descriptor or appends
 * to a string. After one failed delivery, later flushes drop their bytes without trying again.
 */
#include "frontend/launcher/output.h"

#include <array>
#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

namespace zuz::frontend {

namespace {
// Enough for a few screens of a transcript between two writes.
constexpr std::size_t block_size = 64 * 1024;
}  // namespace

Output& Output::operator<<(std::string_view text)
{
    m_pending.append(text);
    if (m_pending.size() >= block_size)
        flush();
    return *this;
}

Output& Output::operator<<(char character)
{
    m_pending += character;
    if (m_pending.size() >= block_size)
        flush();
    return *this;
}

Output& Output::operator<<(long long number)
{
    // A 64-bit number takes at most 20 characters with its sign, so the conversion cannot run out
    // of room.
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    return *this << std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
}

Output& Output::flush()
{
    if (!m_pending.empty()) {
        if (!m_failed && !deliver(m_pending))
            m_failed = true;
        // Cleared even after a loss, so that a failed output does not keep growing.
        m_pending.clear();
    }
    return *this;
}

std::unique_ptr<FdOutput> FdOutput::create_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return std::make_unique<FdOutput>(fd, Ownership::owned);
}

bool FdOutput::close()
{
    flush();
    bool closed = true;
    if (m_ownership == Ownership::owned && m_fd >= 0) {
        // The descriptor is given up whatever close returns, so a second call, such as the
        // destructor's, does not close it again.
        closed = ::close(m_fd) == 0 || errno == EINTR;
        m_fd = -1;
    }
    return closed && !failed();
}

bool FdOutput::deliver(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (m_fd < 0)
            return false;
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A write may take only part: with 60 of 100 bytes written, the other 40 go round again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool StringOutput::deliver(std::string_view bytes)
{
    if (m_losing)
        return false;
    m_text.append(bytes);
    return true;
}

}  // namespace zuz::frontend
