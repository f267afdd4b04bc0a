#include "platform/image/disk_volumes.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/image/image_file.h"
#include "platform/image/image_volume.h"
#include "platform/image/layout.h"

namespace zuz::platform::image {

namespace {

// Why the volume cannot be a drive; empty when it can.
std::string open_image_error(HostFileSystem& host, const std::string& image_file, int partition)
{
    OpenedImage opened = open_image(host, image_file, partition, 0);
    if (opened.error.empty()) {
        opened.volume.reset();
        host.close(opened.image_fd);
    }
    return opened.error;
}

}  // namespace

DiskVolumes disk_volumes(HostFileSystem& host, const std::string& image_file)
{
    DiskVolumes disk;
    std::vector<std::uint8_t> sector(512);
    std::uint64_t image_bytes = 0;
    {
        const int fd = host.open_at(AT_FDCWD, image_file, O_RDONLY, 0);
        if (fd < 0) {
            disk.error = std::strerror(-fd);
            return disk;
        }
        const off_t size = host.seek(fd, 0, SEEK_END);
        image_bytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
        ImageFile file(host, fd, image_bytes);
        const bool read = image_bytes >= 512 && file.read_at(0, sector) == 0;
        host.close(fd);
        if (!read) {
            disk.error = open_image_error(host, image_file, 0);
            return disk;
        }
    }
    if (!looks_partitioned(sector)) {
        disk.error = open_image_error(host, image_file, 0);
        if (disk.error.empty())
            disk.volumes.push_back({0, {}});
        return disk;
    }
    for (int number = 1; number <= 4; ++number)
        if (find_partition(sector, number, image_bytes).error.empty())
            disk.volumes.push_back({number, open_image_error(host, image_file, number)});
    if (disk.volumes.empty())
        disk.error = find_partition(sector, 0, image_bytes).error;
    return disk;
}

}  // namespace zuz::platform::image
