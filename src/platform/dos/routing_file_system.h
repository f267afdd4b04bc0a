// The host file system the emulated DOS talks to: the real host for folder
// drives, and each mounted image's FAT volume for the descriptors it hands
// out (numbers far above any the kernel gives), so that the DOS layer never
// tells one kind of drive from the other.
#pragma once

#include <memory>
#include <vector>

#include "platform/host/host_file_system.h"
#include "platform/image/fat_volume.h"

namespace zuz::platform {

class RoutingFileSystem final : public HostFileSystem {
public:
    explicit RoutingFileSystem(HostFileSystem& host) : m_host(host) {}

    HostFileSystem& host() { return m_host; }
    // Where the next volume's descriptors begin. A volume's numbers are
    // never given to another, so a descriptor of a disk taken out (a file
    // still open on it) never reaches the disk put in after it. -1 once
    // every number is used (some 32000 disks in one run).
    int next_fd_base() const;
    image::FatVolume& add(std::unique_ptr<image::FatVolume> volume);
    void remove(const image::FatVolume* volume);

    int open_folder(const std::string& host_folder, FinalLink final_link) override;
    int entry_status(int directory_fd, const std::string& name, HostStatus& status) override;
    int reopen(int directory_fd) override;
    int open_at(int directory_fd, const std::string& name, int flags, mode_t mode) override;
    int open_unnamed(int directory_fd, mode_t mode) override;
    int list(int directory_fd, std::vector<HostEntry>& entries) override;
    int make_directory(int directory_fd, const std::string& name) override;
    int unlink(int directory_fd, const std::string& name, int flags) override;
    int rename(int from_directory_fd, const std::string& from_name, int to_directory_fd,
               const std::string& to_name, Replace replace) override;
    int link(int fd, int to_directory_fd, const std::string& to_name) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    off_t seek(int fd, off_t offset, int whence) override;
    int sync(int fd) override;
    int file_status(int fd, HostStatus& status) override;
    int change_mode(int fd, mode_t mode) override;
    int set_modified_time(int fd, const timespec& time) override;
    int try_lock(int fd) override;
    long lock_holder(int fd) override;
    std::optional<HostProcess> other_opener(int fd) override;
    int close(int fd) override;

private:
    static constexpr int first_volume_fd = 1 << 24;
    HostFileSystem& route(int fd);
    // Calls with two descriptors need both on one host.
    HostFileSystem* route_pair(int fd, int other_fd);

    HostFileSystem& m_host;
    std::vector<std::unique_ptr<image::FatVolume>> m_volumes;  // by slot; a removed one's stays empty
};

}  // namespace zuz::platform
