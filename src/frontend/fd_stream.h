// An output stream over a file descriptor (standard output or standard
// error), so that the launcher never sets up the standard streams: they
// cost every run their initialisation, and most runs write nothing there.
// A write that fails (a closed pipe, a full disk) sets the stream's badbit,
// as a file stream's would.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>

namespace zuz::frontend {

class FdStreamBuf final : public std::streambuf {
public:
    explicit FdStreamBuf(int fd);
    ~FdStreamBuf() override;
    FdStreamBuf(const FdStreamBuf&) = delete;
    FdStreamBuf& operator=(const FdStreamBuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();

    int m_fd;
    std::array<char, 4096> m_buffer{};
};

class FdOstream final : public std::ostream {
public:
    explicit FdOstream(int fd) : std::ostream(nullptr), m_buffer(fd) { rdbuf(&m_buffer); }

private:
    FdStreamBuf m_buffer;
};

}  // namespace zuz::frontend
