// Where the launcher writes: standard output and error, the transcript, the
// key record and the cast. Text is gathered in a buffer and handed on a
// block at a time, and at each flush. An output that lost bytes (a closed
// pipe, a full disk) stays failed, so that the run can say so at its end.
//
// Not the standard streams: setting one up costs every run the locale
// machinery they bring, and nothing here formats more than text and
// integers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zuz::frontend {

class Output {
public:
    Output() = default;
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view text);
    Output& operator<<(char character);
    Output& operator<<(long long number);
    Output& operator<<(int number) { return *this << static_cast<long long>(number); }

    // Hands on what is gathered.
    Output& flush();
    // Whether some output was lost.
    bool failed() const { return m_failed; }

protected:
    std::string_view pending() const { return m_pending; }
    // Hands bytes on; false when they were lost. Derived classes flush in
    // their destructors.
    virtual bool deliver(std::string_view bytes) = 0;

private:
    std::string m_pending;
    bool m_failed = false;
};

// An output to a file descriptor, which it closes at the end when it owns it.
class FdOutput final : public Output {
public:
    enum class Ownership { borrowed, owned };
    FdOutput(int fd, Ownership ownership) : m_fd(fd), m_ownership(ownership) {}
    ~FdOutput() override { close(); }

    // A file made or emptied for writing; nullptr when it cannot be.
    static std::unique_ptr<FdOutput> create_file(const std::string& path);
    // Flushes, and closes an owned descriptor; false when output was lost.
    bool close();

private:
    bool deliver(std::string_view bytes) override;

    int m_fd;
    Ownership m_ownership;
};

// An output gathered in memory.
class StringOutput final : public Output {
public:
    ~StringOutput() override { flush(); }
    // Everything written, flushed or not.
    std::string str() const { return m_text + std::string(pending()); }
    // Every byte from now on is lost, as on a pipe that closed.
    void lose_output() { m_losing = true; }

private:
    bool deliver(std::string_view bytes) override;

    std::string m_text;
    bool m_losing = false;
};

}  // namespace zuz::frontend
