/*
 * Opens the launcher's host files with POSIX calls and turns each failure into a short reason. A
 * file to read is opened first and then examined through its descriptor, so the checks and the
 * read concern the same file; standard input skips the checks and shares only the bounded read. A
 * file to write is opened without blocking, switched back to blocking, and handed to the caller,
 * who has to close it.
 */
#include "frontend/launcher/launcher_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ascii.h"

namespace zuz::frontend {

namespace {

// What stands at the name instead of a regular file.
std::string kind_reason(mode_t mode)
{
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "a FIFO, not a regular file (- reads standard input)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    return "not a regular file";
}

// /dev/null, by whatever name: an empty file for every reader.
bool is_null_device(const struct stat& status)
{
    struct stat null_device {};
    // Compares device numbers, not names. When /dev/null itself cannot be examined, the answer is
    // no.
    return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
           status.st_rdev == null_device.st_rdev;
}

std::string too_large(std::size_t limit_bytes)
{
    // The shift turns bytes into KiB: 1048576 is shown as 1024.
    return "larger than " + std::to_string(limit_bytes >> 10) + " KiB, more than any such file holds";
}

// Reads to the end, but never more than one byte past the limit.
InputFile read_bounded(int fd, std::size_t limit_bytes)
{
    InputFile result;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A signal came before any byte did, so the read is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.reason = std::strerror(errno);
            return result;
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
        // A text of exactly the limit passes; one byte more is refused, and nothing of what was
        // read is returned.
        if (text.size() > limit_bytes) {
            result.reason = too_large(limit_bytes);
            return result;
        }
    }
    result.text = std::move(text);
    return result;
}

}  // namespace

InputFile read_input_file(const std::string& name, std::size_t limit_bytes)
{
    if (name == "-")
        return read_bounded(STDIN_FILENO, limit_bytes);
    // Without blocking: a FIFO with no writer would hold the open.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, std::strerror(errno)};
    InputFile result;
    struct stat status {};
    // The size says something only about a regular file, so the kind is tested first. A file that
    // grows after this test is still stopped by read_bounded.
    if (::fstat(fd, &status) < 0)
        result.reason = std::strerror(errno);
    else if (!S_ISREG(status.st_mode) && !is_null_device(status))
        result.reason = kind_reason(status.st_mode);
    else if (static_cast<std::size_t>(status.st_size) > limit_bytes)
        result.reason = too_large(limit_bytes);
    else
        result = read_bounded(fd, limit_bytes);
    ::close(fd);
    return result;
}

OutputFile open_output_file(const std::string& name)
{
    // Without blocking: a FIFO without a reader would hold the open.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    // A write-only open without blocking fails with ENXIO when no process has the FIFO open for
    // reading.
    if (fd < 0)
        return {-1, errno == ENXIO ? "a FIFO that no process reads" : std::strerror(errno)};
    // O_NONBLOCK served only the open. Left on, a write to a full pipe would fail with EAGAIN
    // instead of waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        // Kept before close, which may set errno itself.
        const int error = errno;
        ::close(fd);
        return {-1, std::strerror(error)};
    }
    return {fd, {}};
}

std::string input_file_label(const std::string& name)
{
    return name == "-" ? "(standard input)" : platform::escaped_text(name);
}

}  // namespace zuz::frontend
