#include "platform/image/image_volume.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/image/image_file.h"
#include "platform/image/layout.h"

namespace zuz::platform::image {

OpenedImage open_image(HostFileSystem& host, const std::string& image_file, int partition, int fd_base)
{
    OpenedImage opened;
    WriteAccess access = WriteAccess::read_write;
    int fd = host.open_at(AT_FDCWD, image_file, O_RDWR, 0);
    if (fd == -EACCES || fd == -EROFS || fd == -EPERM) {
        access = WriteAccess::read_only;
        fd = host.open_at(AT_FDCWD, image_file, O_RDONLY, 0);
    }
    if (fd < 0) {
        opened.error = std::strerror(-fd);
        return opened;
    }
    auto refuse = [&](std::string why) {
        host.close(fd);
        opened.error = std::move(why);
        return std::move(opened);
    };
    if (const int result = host.file_status(fd, opened.image_status); result < 0)
        return refuse(std::strerror(-result));
    if (!S_ISREG(opened.image_status.mode))
        return refuse("it is not a regular file");
    if ((opened.image_status.mode & 0200) == 0)
        access = WriteAccess::read_only;
    const off_t image_bytes = host.seek(fd, 0, SEEK_END);
    if (image_bytes < 0)
        return refuse(std::strerror(static_cast<int>(-image_bytes)));
    auto image = std::make_unique<ImageFile>(host, fd, static_cast<std::uint64_t>(image_bytes));
    std::vector<std::uint8_t> sector(512);
    if (image_bytes < 512 || image->read_at(0, sector) < 0)
        return refuse("it is too short to hold a FAT volume");
    std::uint64_t volume_offset = 0;
    std::uint64_t room_bytes = static_cast<std::uint64_t>(image_bytes);
    std::string room = "the image";
    if (looks_partitioned(sector) || partition != 0) {
        if (!looks_partitioned(sector))
            return refuse("it has no partition table, so no partition " + std::to_string(partition));
        const PartitionResult found =
            find_partition(sector, partition, static_cast<std::uint64_t>(image_bytes),
                           [&image](std::uint64_t offset, std::span<std::uint8_t> bytes) {
                               return image->read_at(offset, bytes);
                           });
        if (!found.error.empty())
            return refuse(found.error);
        volume_offset = found.offset;
        room_bytes = found.bytes;
        room = "partition " + std::to_string(found.number);
        if (const int result = image->read_at(volume_offset, sector); result < 0)
            return refuse(std::strerror(-result));
    } else {
        room_bytes = raw_volume_room(sector, room_bytes);
        image->read_tail_as_zeros(room_bytes);
    }
    const LayoutResult layout = read_boot_sector(sector, room_bytes, room);
    if (!layout.error.empty())
        return refuse(layout.error);
    opened.volume_offset = volume_offset;
    auto room_device = std::make_unique<Slice>(std::move(image), volume_offset, room_bytes);
    opened.volume = std::make_unique<FatVolume>(std::move(room_device), layout.layout, access,
                                                static_cast<dev_t>(opened.image_status.inode), fd_base);
    opened.image_fd = fd;
    return opened;
}

std::string image_refusal(HostFileSystem& host, const std::string& image_file, int partition)
{
    const OpenedImage opened = open_image(host, image_file, partition, 0);
    if (opened.error.empty())
        host.close(opened.image_fd);
    return opened.error;
}

std::string volume_place(HostFileSystem& host, const std::string& image_file, int partition)
{
    const OpenedImage opened = open_image(host, image_file, partition, 0);
    if (!opened.error.empty())
        return {};
    host.close(opened.image_fd);
    return std::to_string(opened.image_status.device) + ":" + std::to_string(opened.image_status.inode) + ":" +
           std::to_string(opened.volume_offset);
}

}  // namespace zuz::platform::image
