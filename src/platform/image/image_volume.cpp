/*
 * Turns an image file into a checked FAT volume, or tells why it cannot be one. Opening runs from
 * the host descriptor through the block device for the file's format and the partition search to
 * the boot sector check, and each step narrows the byte range or the write access for the next.
 * The query functions reuse that path as a trial and close the descriptor a successful open hands
 * them; a failed open has already closed its own. Container disks are registered by device and
 * inode through weak references, so the drives using a disk, not the register, keep it open.
 */
#include "platform/image/image_volume.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/image/container.h"
#include "platform/image/image_file.h"
#include "platform/image/layout.h"
#include "platform/image/nbd_export.h"

namespace zuz::platform::image {

namespace {

struct SignatureSectors {
    // Sized in advance because read_at fills the span it is given and cannot grow the vector.
    std::vector<std::uint8_t> head = std::vector<std::uint8_t>(512);
    std::vector<std::uint8_t> tail = std::vector<std::uint8_t>(512);  // none in a file shorter than two sectors
};

// The first and last sectors of an image file, where its format is told;
// false when it has no first sector.
bool read_signature_sectors(ImageFile& file, SignatureSectors& sectors)
{
    if (file.size() < 512 || file.read_at(0, sectors.head) < 0)
        return false;
    // Below 1024 bytes the last sector would overlap the first: in a 600-byte file it would begin
    // at byte 88. A missing or unreadable tail is no failure, only an empty vector, and the format
    // is then judged with that.
    if (file.size() < 1024 || file.read_at(file.size() - 512, sectors.tail) < 0)
        sectors.tail.clear();
    return true;
}

// Either device is set or error says why not. file is a borrowed pointer into device, null for a
// container, and lives only as long as that object, whoever owns it by then.
struct ImageDevice {
    std::unique_ptr<BlockDevice> device;
    ImageFile* file = nullptr;  // the device when it is the image file itself
    bool container = false;
    bool read_only = false;  // the format takes no writes
    std::string error;
};

// The disk an image file holds, as a block device: the file itself, a
// fixed VHD's file without its footer, or a container's disk through its
// export.
ImageDevice image_device(HostFileSystem& host, const std::string& image_file, int fd, std::uint64_t file_bytes,
                         const HostStatus& status, WriteAccess access, ContainerDisks* containers)
{
    ImageDevice opened;
    auto file = std::make_unique<ImageFile>(host, fd, file_bytes);
    SignatureSectors sectors;
    if (!read_signature_sectors(*file, sectors)) {
        opened.error = "it is too short to hold a FAT volume";
        return opened;
    }
    const std::optional<ContainerFormat> format = container_format(sectors.head, sectors.tail);
    if (!format) {
        // The footer fills the last 512 bytes, so the disk is measured without them: a file of
        // 1,475,072 bytes gives a device of 1,474,560.
        if (fixed_vhd_footer(sectors.tail))
            file = std::make_unique<ImageFile>(host, fd, file_bytes - 512);
        // The raw pointer has to be taken before the move, which leaves file null.
        opened.file = file.get();
        opened.device = std::move(file);
        return opened;
    }
    opened.read_only = format->read_only;
    // The lookup comes before any server is started. SharedDevice wraps the shared disk so that a
    // caller can own its device alone while other drives go on using the same disk.
    if (containers) {
        if (std::shared_ptr<BlockDevice> disk = containers->find(status.device, status.inode)) {
            opened.container = true;
            opened.device = std::make_unique<SharedDevice>(std::move(disk));
            return opened;
        }
    }
    const std::string what = "it is a " + std::string(format->name) + " image";
    const std::string conversion = raw_conversion_command(image_file);
    // A format with no server name cannot be exported, so the refusal offers the conversion
    // command instead.
    if (format->server_name.empty()) {
        opened.error = what + ", which cannot be a drive: \"" + conversion + "\" makes a raw image of it";
        return opened;
    }
    NbdExport::Started started = start_nbd_export(image_file, format->server_name,
                                                        access == WriteAccess::read_only || format->read_only);
    if (started.server_missing) {
        opened.error = what + ", which needs qemu-nbd: install the package qemu-utils";
        return opened;
    }
    if (!started.device) {
        // The cause is told from the error's text: one containing "lock" is reported as an image
        // in use, without the conversion advice that the other failures get.
        opened.error = started.error.find("lock") != std::string::npos
                           ? what + " that another program or run has open (" + started.error + ")"
                           : what + " that cannot be opened (" + started.error + "): \"" + conversion +
                                 "\" makes a raw image of it";
        return opened;
    }
    // The filter is applied once, before the disk is shared, so every drive that later finds this
    // disk passes through the same filter.
    std::shared_ptr<BlockDevice> disk;
    if (containers && containers->filter)
        disk = containers->filter(std::move(started.device));
    else
        disk = std::move(started.device);
    // Registering must come before the move below, which would leave an empty pointer to record.
    if (containers)
        containers->add(status.device, status.inode, disk);
    opened.container = true;
    opened.device = std::make_unique<SharedDevice>(std::move(disk));
    return opened;
}

}  // namespace

std::shared_ptr<BlockDevice> ContainerDisks::find(std::uint64_t device, std::uint64_t inode)
{
    // An entry whose disk has gone does not end the search, as a later entry for the same file may
    // still be alive.
    for (const Open& open : m_open)
        if (open.device == device && open.inode == inode)
            if (std::shared_ptr<BlockDevice> disk = open.disk.lock())
                return disk;
    return nullptr;
}

void ContainerDisks::add(std::uint64_t device, std::uint64_t inode, const std::shared_ptr<BlockDevice>& disk)
{
    // Entries of closed disks are dropped here, so the list does not grow with each reopening.
    std::erase_if(m_open, [](const Open& open) { return open.disk.expired(); });
    m_open.push_back({device, inode, disk});
}

OpenedImage open_image(HostFileSystem& host, const std::string& image_file, int partition,
                       ContainerDisks* containers, HostFileSystem::FinalLink final_link, WriteAccess wanted)
{
    OpenedImage opened;
    WriteAccess access = wanted;
    const int no_follow = final_link == HostFileSystem::FinalLink::refuse ? O_NOFOLLOW : 0;
    int fd = host.open_at(AT_FDCWD, image_file, (access == WriteAccess::read_only ? O_RDONLY : O_RDWR) | no_follow, 0);
    // Only refusals of write permission lead to a second, read-only attempt; another error, such
    // as -ENOENT, is reported at once. The link rule holds for both attempts.
    if (access == WriteAccess::read_write && (fd == -EACCES || fd == -EROFS || fd == -EPERM)) {
        access = WriteAccess::read_only;
        fd = host.open_at(AT_FDCWD, image_file, O_RDONLY | no_follow, 0);
    }
    if (fd < 0) {
        opened.error = std::strerror(-fd);
        return opened;
    }
    // Failures from here on leave through this lambda, which closes fd and leaves image_fd at -1,
    // so the caller has nothing to close.
    auto refuse = [&](std::string why) {
        host.close(fd);
        opened.error = std::move(why);
        return std::move(opened);
    };
    if (const int result = host.file_status(fd, opened.image_status); result < 0)
        return refuse(std::strerror(-result));
    if (!S_ISREG(opened.image_status.mode))
        return refuse("it is not a regular file");
    // A privileged user can open a file for writing though its mode forbids it, so the owner's
    // write bit is checked too: 0444 & 0200 is 0, and the volume becomes write-protected even if
    // fd would take writes.
    if ((opened.image_status.mode & 0200) == 0)
        access = WriteAccess::read_only;
    const off_t file_bytes = host.seek(fd, 0, SEEK_END);
    if (file_bytes < 0)
        return refuse(std::strerror(static_cast<int>(-file_bytes)));
    ImageDevice device = image_device(host, image_file, fd, static_cast<std::uint64_t>(file_bytes),
                                      opened.image_status, access, containers);
    if (!device.device)
        return refuse(device.error);
    if (device.read_only)
        access = WriteAccess::read_only;
    std::unique_ptr<BlockDevice> image = std::move(device.device);
    const std::uint64_t image_bytes = image->size();
    std::vector<std::uint8_t> sector(512);
    if (image_bytes < 512 || image->read_at(0, sector) < 0)
        return refuse(device.container ? "its disk is too short to hold a FAT volume"
                                       : "it is too short to hold a FAT volume");
    // Until a partition is found, the volume is taken to fill the whole image from byte 0.
    std::uint64_t volume_offset = 0;
    std::uint64_t room_bytes = image_bytes;
    std::string room = "the image";
    // A partition number other than 0 enters this branch even without a table, so that it is
    // refused rather than ignored.
    if (looks_partitioned(sector) || partition != 0) {
        if (!looks_partitioned(sector))
            return refuse("it has no partition table, so no partition " + std::to_string(partition));
        // The search gets a reader besides the first sector because logical drives are described
        // by further tables elsewhere on the disk.
        const PartitionResult found =
            find_partition(sector, partition, image_bytes,
                           [&image](std::uint64_t offset, std::span<std::uint8_t> bytes) {
                               return image->read_at(offset, bytes);
                           });
        if (!found.error.empty())
            return refuse(found.error);
        volume_offset = found.offset;
        room_bytes = found.bytes;
        room = "partition " + std::to_string(found.number);
        // The buffer held the partition table until now; the check below needs the volume's own
        // first sector in it.
        if (const int result = image->read_at(volume_offset, sector); result < 0)
            return refuse(std::strerror(-result));
    } else if (device.file) {
        // A container's disk has its size; a raw diskette image may be cut
        // short.
        room_bytes = raw_volume_room(sector, room_bytes);
        // If the volume needs 1,474,560 bytes and the file has 1,000,000, the device grows to the
        // former before the slice of that size is laid over it. The pointer is still good, since
        // the object now belongs to image.
        device.file->read_tail_as_zeros(room_bytes);
    }
    const LayoutResult layout = read_boot_sector(sector, room_bytes, room);
    if (!layout.error.empty())
        return refuse(layout.error);
    opened.volume_offset = volume_offset;
    opened.layout = layout.layout;
    // The volume owns the slice and the slice owns the device, so destroying the volume releases
    // them all, but not fd.
    auto room_device = std::make_unique<Slice>(std::move(image), volume_offset, room_bytes);
    opened.volume = std::make_unique<FatVolume>(std::move(room_device), layout.layout, access,
                                                static_cast<dev_t>(opened.image_status.inode));
    // The descriptor is handed over only now that nothing can fail. A raw image's volume works
    // through it, so it must stay open while the volume is in use.
    opened.image_fd = fd;
    return opened;
}

std::string image_refusal(HostFileSystem& host, const std::string& image_file, int partition, WriteAccess wanted)
{
    const OpenedImage opened = open_image(host, image_file, partition, nullptr, HostFileSystem::FinalLink::follow, wanted);
    if (opened.error.empty())
        host.close(opened.image_fd);
    return opened.error;
}

DiskVolumes disk_volumes(HostFileSystem& host, const std::string& image_file)
{
    DiskVolumes disk;
    const int fd = host.open_at(AT_FDCWD, image_file, O_RDONLY, 0);
    if (fd < 0) {
        disk.error = std::strerror(-fd);
        return disk;
    }
    HostStatus status;
    const off_t file_bytes = host.seek(fd, 0, SEEK_END);
    // A folder can be opened for reading, so it gets this far; image_refusal asks for write access
    // by default, and that open fails with the reason wanted.
    if (host.file_status(fd, status) < 0 || !S_ISREG(status.mode) || file_bytes < 0) {
        host.close(fd);
        // No regular file: opening it as a drive would (a folder's
        // "Is a directory") tells why, and writes nothing.
        disk.error = image_refusal(host, image_file, 0);
        return disk;
    }
    // While `device` lives, every volume checked below reads the disk
    // through it.
    ContainerDisks containers;
    // A container's disk is registered in containers here, so the trial opens below find it by
    // device and inode and start no further server.
    ImageDevice device = image_device(host, image_file, fd, static_cast<std::uint64_t>(file_bytes), status,
                                      WriteAccess::read_only, &containers);
    const SectorReader read = [&device](std::uint64_t offset, std::span<std::uint8_t> bytes) {
        return device.device->read_at(offset, bytes);
    };
    std::vector<std::uint8_t> sector(512);
    // Tries one partition as a drive would open it, read-only. The volume is destroyed before its
    // descriptor is closed, because its device may still use it.
    const auto refusal = [&](int partition) {
        OpenedImage opened =
            open_image(host, image_file, partition, &containers, HostFileSystem::FinalLink::follow, WriteAccess::read_only);
        if (opened.error.empty()) {
            opened.volume.reset();
            host.close(opened.image_fd);
        }
        return opened.error;
    };
    // The order of these tests matters: the null check guards the size and the read, and the
    // sector has to be filled before it is examined.
    if (!device.device || device.device->size() < 512 || read(0, sector) < 0 || !looks_partitioned(sector)) {
        // One volume, or a file that is none: the volume's own checks tell.
        disk.error = device.device ? refusal(0) : device.error;
        if (disk.error.empty())
            disk.volumes.push_back({0, {}});
    } else {
        const std::uint64_t disk_bytes = device.device->size();
        PartitionList partitions = dos_partitions(sector, disk_bytes, read);
        // A partition already found faulty keeps its own error; the others are opened on trial,
        // and an empty answer marks them usable.
        for (const PartitionResult& partition : partitions.partitions)
            disk.volumes.push_back(
                {partition.number, partition.error.empty() ? refusal(partition.number) : partition.error});
        disk.error = partitions.error;
        // A table with no volumes and no error of its own still needs a reason, which the search
        // for a first FAT partition supplies.
        if (disk.volumes.empty() && disk.error.empty())
            disk.error = find_partition(sector, 0, disk_bytes, read).error;
    }
    // The device goes before the descriptor it may read through; for a container this also drops
    // the reference that kept its disk open.
    device.device.reset();
    host.close(fd);
    return disk;
}

std::string volume_place(HostFileSystem& host, const std::string& image_file, int partition, WriteAccess wanted)
{
    // Containers are recognised from their signature sectors alone. Anything else, including a
    // file that cannot be read, is left to open_image below.
    if (const int fd = host.open_at(AT_FDCWD, image_file, O_RDONLY, 0); fd >= 0) {
        HostStatus status;
        const off_t file_bytes = host.seek(fd, 0, SEEK_END);
        // A failed seek counts as size 0, which has no first sector, so the file is not taken for
        // a container.
        ImageFile file(host, fd, file_bytes < 0 ? 0 : static_cast<std::uint64_t>(file_bytes));
        SignatureSectors sectors;
        const bool container = host.file_status(fd, status) == 0 && read_signature_sectors(file, sectors) &&
                               container_format(sectors.head, sectors.tail).has_value();
        host.close(fd);
        // The "@" keeps a partition number from being read as an offset: "2049:77:@1" is partition
        // 1 of a container, "2049:77:1" would be byte 1.
        if (container)
            return std::to_string(status.device) + ":" + std::to_string(status.inode) + ":@" +
                   std::to_string(partition);
    }
    const OpenedImage opened = open_image(host, image_file, partition, nullptr, HostFileSystem::FinalLink::follow, wanted);
    if (!opened.error.empty())
        return {};
    host.close(opened.image_fd);
    // Using the offset gives one volume the same text however it was asked for, be it as partition
    // 0 or by its own number.
    return std::to_string(opened.image_status.device) + ":" + std::to_string(opened.image_status.inode) + ":" +
           std::to_string(opened.volume_offset);
}

}  // namespace zuz::platform::image
