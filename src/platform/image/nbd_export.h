// A container image's disk as a block device: the run starts qemu-nbd for
// the image and reads, writes and flushes the disk through its NBD export.
// The container format itself is the server's business: every write goes
// to the image (a qcow2 image over a backing file takes them in the top
// image alone), and a flush is the server's sync of what it wrote, so it is
// this device's point of lasting storage as a file's sync is an image
// file's.
//
// The server lives exactly as long as the device. It is handed a listening
// socket of its own with the run's connection already waiting on it
// (socket activation: the socket as descriptor 3, LISTEN_PID and
// LISTEN_FDS), serves that one connection and ends when it closes; the
// socket has no name in any file system and takes no second client. A run
// that is killed closes the connection with its other descriptors, so the
// server ends with it; a run that closes the device ends the connection
// (NBD_CMD_DISC) and waits for the server, so the image is closed and
// unlocked when the device is gone.
//
// The client speaks the fixed newstyle handshake with NBD_OPT_GO and the
// simple replies of NBD_CMD_READ, NBD_CMD_WRITE and NBD_CMD_FLUSH. Once any
// exchange fails, the connection is out of step: every later call fails
// with EIO.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/image/block_device.h"

namespace zuz::platform::image {

class NbdExport final : public BlockDevice {
public:
    ~NbdExport() override;
    NbdExport(const NbdExport&) = delete;
    NbdExport& operator=(const NbdExport&) = delete;

    std::uint64_t size() const override { return m_size; }
    int read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    int flush() override;

    bool read_only() const { return m_read_only; }
    // The server's process, for a test that looks for it.
    pid_t server() const { return m_server; }

    struct Started;
    NbdExport(int socket, pid_t server, std::uint64_t size, bool read_only);

private:
    int exchange(std::uint16_t type, std::uint64_t offset, std::uint32_t length, const std::uint8_t* out,
                 std::uint8_t* in);
    void end();

    int m_socket;
    pid_t m_server;
    std::uint64_t m_size;
    bool m_read_only;
    std::uint64_t m_cookie = 0;
    bool m_broken = false;
};

struct NbdExport::Started {
    std::unique_ptr<NbdExport> device;
    // Why there is none: "qemu-nbd is not installed", or the server's own
    // first line of complaint.
    std::string error;
    bool server_missing = false;
};

// Starts the server for `image_file` in the server's `format` ("qcow2",
// "vpc", ...), read-only or not, and connects to it.
NbdExport::Started start_nbd_export(const std::string& image_file, std::string_view format, bool read_only);

}  // namespace zuz::platform::image
