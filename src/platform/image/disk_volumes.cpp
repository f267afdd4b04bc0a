/*
 * Finds the volumes of an image and tries each one by opening it the way a drive would be opened,
 * then closing it again. The first sector decides the path: a partitioned disk is listed and tried
 * partition by partition, and anything else is tried once as a whole. Errors are returned as text
 * beside the volumes.
 */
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
        // The volume goes first, so that it does not outlive the descriptor it was opened with.
        opened.volume.reset();
        host.close(opened.image_fd);
    }
    return opened.error;
}

}  // namespace

DiskVolumes disk_volumes(HostFileSystem& host, const std::string& image_file)
{
    DiskVolumes disk;
    const int fd = host.open_at(AT_FDCWD, image_file, O_RDONLY, 0);
    if (fd < 0) {
        disk.error = std::strerror(-fd);
        return disk;
    }
    const off_t size = host.seek(fd, 0, SEEK_END);
    const std::uint64_t image_bytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    ImageFile file(host, fd, image_bytes);
    // The reader works through `file` and its descriptor, so all partition reading has to be done
    // before the close below.
    const SectorReader read = [&file](std::uint64_t offset, std::span<std::uint8_t> bytes) {
        return file.read_at(offset, bytes);
    };
    std::vector<std::uint8_t> sector(512);
    PartitionList partitions;
    // A file that is too short, has no known size or cannot be read counts as unpartitioned, and
    // open_image then gives the reason.
    const bool partitioned = image_bytes >= 512 && read(0, sector) == 0 && looks_partitioned(sector);
    if (partitioned) {
        partitions = dos_partitions(sector, image_bytes, read);
        // An empty list without a reason is not passed on as it is: find_partition is asked for
        // the error to report.
        if (partitions.partitions.empty() && partitions.error.empty())
            partitions.error = find_partition(sector, 0, image_bytes, read).error;
    }
    host.close(fd);
    if (!partitioned) {
        // One volume, or a file that is none: the volume's own checks tell.
        disk.error = open_image_error(host, image_file, 0);
        if (disk.error.empty())
            disk.volumes.push_back({0, {}});
        return disk;
    }
    // A partition that already has an error is listed with it and not opened.
    for (const PartitionResult& partition : partitions.partitions)
        disk.volumes.push_back({partition.number, partition.error.empty()
                                                      ? open_image_error(host, image_file, partition.number)
                                                      : partition.error});
    disk.error = partitions.error;
    return disk;
}

}  // namespace zuz::platform::image
