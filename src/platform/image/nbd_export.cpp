/*
 * Serves an image's bytes by running qemu-nbd as a child process and speaking the NBD protocol to
 * it over a Unix socket. start_nbd_export connects the socket, starts the server on it, performs
 * the handshake and hands socket and process to an NbdExport. Its reads, writes and flushes all go
 * through exchange, which has one request under way at a time and marks the connection broken when
 * the stream can no longer be trusted to be in step. end() disconnects and waits for the server;
 * the destructor calls it too.
 */
#include "platform/image/nbd_export.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace zuz::platform::image {

namespace {

// These numbers are fixed by the NBD protocol. The first two open the server's greeting, and
// option_magic also opens each option the client sends.
constexpr std::uint64_t handshake_magic = 0x4e42444d41474943;  // "NBDMAGIC"
constexpr std::uint64_t option_magic = 0x49484156454f5054;     // "IHAVEOPT"
constexpr std::uint64_t reply_magic = 0x0003e889045565a9;
// After the handshake, each request and each reply begins with its own magic number; a reply
// without it means that the two sides have lost step.
constexpr std::uint32_t request_magic = 0x25609513;
constexpr std::uint32_t simple_reply_magic = 0x67446698;

constexpr std::uint16_t flag_fixed_newstyle = 1;
constexpr std::uint16_t flag_no_zeroes = 2;
constexpr std::uint32_t option_go = 7;
constexpr std::uint32_t reply_ack = 1;
constexpr std::uint32_t reply_info = 3;
constexpr std::uint16_t info_export = 0;
constexpr std::uint16_t transmission_read_only = 2;

constexpr std::uint16_t command_read = 0;
constexpr std::uint16_t command_write = 1;
constexpr std::uint16_t command_disconnect = 2;
constexpr std::uint16_t command_flush = 3;

// The most bytes one request carries: well below the server's limit.
constexpr std::uint32_t largest_request = 1 << 20;

// The protocol sends numbers with the high byte first, so the value is laid down from its last
// byte backwards: 0x0102 in 2 bytes gives 01 02. Bits beyond `bytes` are dropped.
void put_big(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<std::uint8_t>(value);
}

std::uint64_t get_big(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

// A stream socket may take just part of a buffer, so this repeats until all is sent. False leaves
// an unknown part delivered, after which the stream cannot be used again.
bool send_all(int socket, const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        // MSG_NOSIGNAL makes a vanished server an error to return rather than a SIGPIPE that would
        // end the process.
        const ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Fills the buffer entirely or fails; after a failure part of it may have been overwritten.
bool receive_all(int socket, std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t received = ::recv(socket, bytes, count, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // 0 means that the server closed the connection, here in the middle of an expected
        // message.
        if (received <= 0)
            return false;
        bytes += received;
        count -= static_cast<std::size_t>(received);
    }
    return true;
}

// A descriptor moved above the standard ones and 3, so that the server's
// descriptors can be put in place without overwriting it.
int moved_high(int fd)
{
    // A negative descriptor passes through, so the caller can test for the failed call that
    // produced it.
    if (fd < 0 || fd >= 10)
        return fd;
    // Takes the lowest free number from 10 up, closed on exec like the original. The original is
    // closed even if this fails, so nothing leaks.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// Sole owner of a descriptor, closing it at the end of its scope. It may hold another number than
// the one passed in, so use get() and not the original.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(moved_high(fd)) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership without closing; the caller must close the descriptor from then on.
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The program's path as the shell would find it; empty when it is nowhere.
std::string find_program(std::string_view name)
{
    const char* path = std::getenv("PATH");
    // Used when PATH is not set at all; a PATH that is set but empty is searched as the current
    // folder.
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry in PATH stands for the current folder: ":/bin" tries "./" and the name
        // first, then "/bin/" and the name.
        std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

// The image as an option value: commas doubled.
std::string option_value(std::string_view value)
{
    std::string quoted;
    for (const char c : value) {
        quoted += c;
        if (c == ',')
            quoted += ',';
    }
    return quoted;
}

// The server's first line of complaint, without the program's name and the
// image's own name in front of the reason.
std::string complaint(int log)
{
    std::string text;
    char buffer[1024];
    // The server wrote through a descriptor sharing this file position, so reading must start by
    // going back to the beginning. The size test stops the reading after a few KB.
    if (::lseek(log, 0, SEEK_SET) == 0)
        for (ssize_t count; (count = ::read(log, buffer, sizeof buffer)) > 0 && text.size() < 4096;)
            text.append(buffer, static_cast<std::size_t>(count));
    text = text.substr(0, text.find('\n'));
    // For "qemu-nbd: Failed to blk_new_open 'disk.img': No such file" both prefixes go in this
    // order, then the quoted name below, leaving "No such file". A line without them is kept as it
    // is.
    for (const std::string_view prefix : {std::string_view("qemu-nbd: "), std::string_view("Failed to blk_new_open ")})
        if (text.starts_with(prefix))
            text.erase(0, prefix.size());
    if (const std::size_t quoted = text.find("': "); text.starts_with('\'') && quoted != std::string::npos)
        text.erase(0, quoted + 3);
    return text.empty() ? "the server ended without a reason" : text;
}

// The fixed newstyle handshake up to the export's size and flags.
bool handshake(int socket, std::uint64_t& size, std::uint16_t& flags)
{
    // Two magic numbers of 8 bytes each and 2 bytes of flags.
    std::array<std::uint8_t, 18> greeting{};
    if (!receive_all(socket, greeting.data(), greeting.size()) || get_big(greeting.data(), 8) != handshake_magic ||
        get_big(greeting.data() + 8, 8) != option_magic)
        return false;
    const auto server_flags = static_cast<std::uint16_t>(get_big(greeting.data() + 16, 2));
    if ((server_flags & flag_fixed_newstyle) == 0)
        return false;
    // The client's flags, then NBD_OPT_GO for the default export ("")
    // asking for no information beyond the size and flags.
    std::array<std::uint8_t, 4 + 16 + 6> request{};
    // The no-zeroes flag is returned only if the server offered it, as a client may not claim what
    // was not offered.
    put_big(request.data(), flag_fixed_newstyle | (server_flags & flag_no_zeroes), 4);
    put_big(request.data() + 4, option_magic, 8);
    put_big(request.data() + 12, option_go, 4);
    // The option's 6 bytes of data are a name length of 4 bytes and a count of information
    // requests of 2. Both are 0 and are left as the array was initialised.
    put_big(request.data() + 16, 6, 4);
    if (!send_all(socket, request.data(), request.size()))
        return false;
    // Set once the export's information has come; an acknowledgement without it fails, since the
    // size would be unknown.
    bool sized = false;
    for (;;) {
        std::array<std::uint8_t, 20> header{};
        if (!receive_all(socket, header.data(), header.size()) || get_big(header.data(), 8) != reply_magic ||
            get_big(header.data() + 8, 4) != option_go)
            return false;
        const auto type = static_cast<std::uint32_t>(get_big(header.data() + 12, 4));
        const auto length = static_cast<std::uint32_t>(get_big(header.data() + 16, 4));
        // The length comes from the other side, so it is bounded before memory is set aside for
        // it.
        if (length > 65536)
            return false;
        std::vector<std::uint8_t> data(length);
        // The data is read whatever the reply's type, so that the next header is found at its
        // right place.
        if (!receive_all(socket, data.data(), data.size()))
            return false;
        if (type == reply_ack)
            return sized;
        if (type != reply_info)
            return false;  // an error reply: the export is refused
        // A type of 2 bytes, the size in 8 and the flags in 2 make 12. Information of other types
        // is skipped.
        if (length >= 12 && get_big(data.data(), 2) == info_export) {
            size = get_big(data.data() + 2, 8);
            flags = static_cast<std::uint16_t>(get_big(data.data() + 10, 2));
            sized = true;
        }
    }
}

}  // namespace

// Takes over both the connected socket, which must have finished its handshake, and the child
// process, which end() will wait for.
NbdExport::NbdExport(int socket, pid_t server, std::uint64_t size, bool read_only)
    : m_socket(socket), m_server(server), m_size(size), m_read_only(read_only)
{
}

NbdExport::~NbdExport() { end(); }

// May be called more than once: a closed socket, held as -1, makes further calls do nothing.
void NbdExport::end()
{
    if (m_socket < 0)
        return;
    // On a broken connection the server might take a new request for the rest of an old one, so
    // the socket is just closed.
    if (!m_broken) {
        std::array<std::uint8_t, 28> request{};
        put_big(request.data(), request_magic, 4);
        put_big(request.data() + 6, command_disconnect, 2);
        put_big(request.data() + 8, ++m_cookie, 8);
        // A disconnect gets no reply, and a failed send needs no handling as the socket is closed
        // next.
        send_all(m_socket, request.data(), request.size());
    }
    ::close(m_socket);
    m_socket = -1;
    // The server ends when its connection does; waiting for it lets the
    // image go before the run does.
    int status = 0;
    // Must come after the close: a server still waiting for requests would not end, and this wait
    // would hang. It also reaps the child, which would otherwise remain as a zombie.
    while (::waitpid(m_server, &status, 0) < 0 && errno == EINTR) {
    }
}

// Sends one request and waits for its reply. `out` is the data of a write and `in` the buffer for
// a read, each of `length` bytes; a flush has neither. Returns 0 or a negated errno.
int NbdExport::exchange(std::uint16_t type, std::uint64_t offset, std::uint32_t length, const std::uint8_t* out,
                        std::uint8_t* in)
{
    if (m_broken)
        return -EIO;
    // Magic in 4 bytes, command flags in 2 (left 0), type in 2, cookie in 8, offset in 8 and
    // length in 4: 28 in all.
    std::array<std::uint8_t, 28> request{};
    put_big(request.data(), request_magic, 4);
    put_big(request.data() + 6, type, 2);
    // A new cookie for each request lets the comparison below tell this reply from a stray one.
    put_big(request.data() + 8, ++m_cookie, 8);
    put_big(request.data() + 16, offset, 8);
    put_big(request.data() + 24, length, 4);
    std::array<std::uint8_t, 16> reply{};
    if (!send_all(m_socket, request.data(), request.size()) || (out && !send_all(m_socket, out, length)) ||
        !receive_all(m_socket, reply.data(), reply.size()) || get_big(reply.data(), 4) != simple_reply_magic ||
        get_big(reply.data() + 8, 8) != m_cookie) {
        // Once a message is cut short or unexpected, later bytes could be taken for the wrong
        // thing, so every further request fails at once with -EIO.
        m_broken = true;
        return -EIO;
    }
    // The server turned down this request alone. No data follows such a reply, so the stream is
    // still in step and m_broken stays false.
    if (const auto error = static_cast<int>(get_big(reply.data() + 4, 4)); error != 0)
        return -error;  // the protocol's error numbers are Linux's
    if (in && !receive_all(m_socket, in, length)) {
        m_broken = true;
        return -EIO;
    }
    return 0;
}

// Fills `bytes` entirely or returns an error, after which earlier pieces may already be in the
// buffer. An empty span within bounds succeeds without a request.
int NbdExport::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    if (!inside(offset, bytes.size()))
        return -EIO;
    while (!bytes.empty()) {
        // 2.5 MiB goes out as requests of 1048576, 1048576 and 524288 bytes.
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), largest_request));
        if (const int result = exchange(command_read, offset, count, nullptr, bytes.data()); result < 0)
            return result;
        bytes = bytes.subspan(count);
        offset += count;
    }
    return 0;
}

// Not atomic: if a later piece fails, the earlier ones have already been written. The range is
// tested before the read-only state, so a write out of bounds gives -EIO even on a read-only
// export.
int NbdExport::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (!inside(offset, bytes.size()))
        return -EIO;
    if (m_read_only)
        return -EROFS;
    while (!bytes.empty()) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), largest_request));
        if (const int result = exchange(command_write, offset, count, bytes.data(), nullptr); result < 0)
            return result;
        bytes = bytes.subspan(count);
        offset += count;
    }
    return 0;
}

int NbdExport::flush()
{
    // Nothing can have been written, so no request is sent, but a connection known to be broken is
    // still reported.
    if (m_read_only)
        return m_broken ? -EIO : 0;
    return exchange(command_flush, 0, 0, nullptr, nullptr);
}

NbdExport::Started start_nbd_export(const std::string& image_file, std::string_view format, bool read_only)
{
    NbdExport::Started started;
    const std::string program = find_program("qemu-nbd");
    if (program.empty()) {
        started.error = "qemu-nbd is not installed";
        started.server_missing = true;
        return started;
    }
    // Every later failure leaves through this, without a device; the Descriptor objects then close
    // whatever was opened.
    auto failed = [&](std::string why) {
        started.error = std::move(why);
        return std::move(started);
    };
    // The listening socket gets an unnamed address of its own (Linux's
    // autobind), and the run connects before the server exists, so the
    // server's first and only client is the run.
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Binding with a length that covers just the address family is what asks Linux to choose the
    // address.
    socklen_t address_size = sizeof(sa_family_t);
    if (listener.get() < 0 || connection.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), address_size) != 0 ||
        ::listen(listener.get(), 1) != 0)
        return failed(std::string("cannot make the server's socket: ") + std::strerror(errno));
    // getsockname takes the room available and puts back the length of the chosen address, which
    // connect needs exactly: an abstract name is bounded by its length, not by a zero byte.
    address_size = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &address_size) != 0 ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), address_size) != 0)
        return failed(std::string("cannot connect to the server's socket: ") + std::strerror(errno));
    // Catches the server's error output for complaint(). Unlike a pipe, it cannot fill up and
    // stall a server that nobody is reading from.
    Descriptor log(::memfd_create("qemu-nbd", MFD_CLOEXEC));
    Descriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // Tells the parent whether exec worked: success closes the child's writing end, so the parent
    // reads an end of file; failure sends the errno.
    int exec_pipe[2] = {-1, -1};
    if (log.get() < 0 || nothing.get() < 0 || ::pipe2(exec_pipe, O_CLOEXEC) != 0)
        return failed(std::string("cannot start the server: ") + std::strerror(errno));
    Descriptor exec_read(exec_pipe[0]);
    Descriptor exec_write(exec_pipe[1]);

    // Everything the child needs is made before it exists: after the fork
    // it only moves descriptors, writes its own process number and execs.
    const std::string options =
        "driver=" + std::string(format) + ",file.driver=file,file.filename=" + option_value(image_file);
    // These pointers refer to `program` and `options`, which must live unchanged until the exec.
    // Write-back caching means that written data may wait in the host's cache until flush() is
    // called.
    std::vector<const char*> arguments{program.c_str(), "--image-opts", "--shared=1", "--cache=writeback"};
    if (read_only)
        arguments.push_back("--read-only");
    arguments.push_back(options.c_str());
    arguments.push_back(nullptr);
    // The child fills in the number after the fork, since its own process number is not known
    // before. The environment below already points to this buffer.
    std::array<char, 32> listen_pid{"LISTEN_PID="};
    std::vector<const char*> environment{listen_pid.data(), "LISTEN_FDS=1"};
    // Variables of socket activation that this process inherited are left out, so that the server
    // sees just the pair set here: one socket, at descriptor 3.
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "LISTEN_", 7) != 0)
            environment.push_back(*variable);
    environment.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        return failed(std::string("cannot start the server: ") + std::strerror(errno));
    // dup2 gives copies that stay open across exec, while the originals, numbered 10 or higher,
    // close by themselves. The signal mask is emptied because exec would pass on any signals
    // blocked here.
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A process group of its own: the terminal's signals are the run's.
        ::setpgid(0, 0);
        ::dup2(nothing.get(), 0);
        ::dup2(nothing.get(), 1);
        ::dup2(log.get(), 2);
        ::dup2(listener.get(), 3);
        // Just past the 11 characters of "LISTEN_PID=". The digits are made by hand since, after a
        // fork in a process that may have threads, formatting functions need not work.
        char* digits = listen_pid.data() + 11;
        char reversed[16];
        int count = 0;
        // Yields the last digit first: 472 is stored as 2, 7, 4 and then copied out from the end.
        for (pid_t own = ::getpid(); own > 0; own /= 10)
            reversed[count++] = static_cast<char>('0' + own % 10);
        while (count > 0)
            *digits++ = reversed[--count];
        *digits = '\0';
        ::execve(program.c_str(), const_cast<char* const*>(arguments.data()),
                 const_cast<char* const*>(environment.data()));
        // Reached only if execve failed. The errno is saved before another call can change it.
        const int error = errno;
        // The process then leaves by _exit, so that the parent's exit handlers and buffered output
        // are not run a second time in the child.
        [[maybe_unused]] const ssize_t written = ::write(exec_write.get(), &error, sizeof error);
        ::_exit(127);
    }
    // With the parent's copy closed, a server that dies takes the waiting connection down with it,
    // and the handshake fails instead of hanging.
    listener.reset();
    // Needed before the read below, which would find no end of file while this process still held
    // a writing end.
    exec_write.reset();
    int exec_error = 0;
    ssize_t got;
    while ((got = ::read(exec_read.get(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    std::uint64_t size = 0;
    std::uint16_t flags = 0;
    // Any bytes read mean that exec failed, so the handshake is then not tried.
    if (got > 0 || !handshake(connection.get(), size, flags)) {
        // Closed before the wait so that a server which is still running sees its client go and
        // ends.
        connection.reset();
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (got > 0) {
            // The program can vanish between the search and the exec; that is reported like one
            // that was not found at all.
            started.server_missing = exec_error == ENOENT;
            return failed(std::string("cannot start qemu-nbd: ") + std::strerror(exec_error));
        }
        // Read after the server has ended, so its message is complete.
        return failed(complaint(log.get()));
    }
    // The export takes over the socket and the child. It is read-only if the caller asked for that
    // or the server says so: flags of 3 contain the bit 2.
    started.device = std::make_unique<NbdExport>(connection.release(), child, size,
                                                 read_only || (flags & transmission_read_only) != 0);
    return started;
}

}  // namespace zuz::platform::image
