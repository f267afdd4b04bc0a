// Opening a drive's image file as a FAT volume: the image read or written
// through the host file system (or, for a container image, its disk through
// the export of a server the run starts: container.h, nbd_export.h), its
// partition found, its boot sector checked. Every refusal comes with one
// reason, worded to follow "FILE: ".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_file_system.h"
#include "platform/image/block_device.h"
#include "platform/image/fat_volume.h"

namespace zuz::platform::image {

// The disks of the container images a run has open: every drive on one
// image (two letters on one volume, or on two of its partitions) reads it
// through one server, as the server's lock keeps a second off the image.
// A disk stays open while a drive's volume uses it.
class ContainerDisks {
public:
    // What each disk opened from now on passes through (a test's faults).
    DeviceFilter filter;

    // The open disk of the image file with that device and inode, if any.
    std::shared_ptr<BlockDevice> find(std::uint64_t device, std::uint64_t inode);
    void add(std::uint64_t device, std::uint64_t inode, const std::shared_ptr<BlockDevice>& disk);

private:
    struct Open {
        std::uint64_t device;
        std::uint64_t inode;
        std::weak_ptr<BlockDevice> disk;
    };
    std::vector<Open> m_open;
};

struct OpenedImage {
    int image_fd = -1;                   // the image file, to be closed by the caller
    HostStatus image_status;
    std::unique_ptr<FatVolume> volume;
    VolumeLayout layout;                 // the volume's, as its boot sector gives it
    std::uint64_t volume_offset = 0;     // where the volume begins in the image file
    std::string error;                   // empty on success (and then image_fd >= 0)
};

// `partition`: 0 for a raw volume or the first FAT partition, 1 to 4 for
// that primary partition of a partitioned image, from 5 for that logical
// drive. An image that cannot be written (no write permission, a read-only
// host file system), or one opened with WriteAccess::read_only, is a
// write-protected disk, and then the file is opened for reading only (a
// container's server is started read-only). A container image's disk
// comes from `containers` when a drive has it open already, and is kept
// there for the next one. With FinalLink::refuse an image file that is a
// symbolic link is not opened.
OpenedImage open_image(HostFileSystem& host, const std::string& image_file, int partition,
                       ContainerDisks* containers = nullptr,
                       HostFileSystem::FinalLink final_link = HostFileSystem::FinalLink::follow,
                       WriteAccess wanted = WriteAccess::read_write);

// Why the file cannot be opened as that volume (worded to follow "FILE: "),
// empty when it can. Nothing is written; with WriteAccess::read_only (a
// write-protected drive's image) the file is opened for reading only.
std::string image_refusal(HostFileSystem& host, const std::string& image_file, int partition,
                          WriteAccess wanted = WriteAccess::read_write);

// The volumes of a hard-disk image that DOS gives drive letters, so that a
// machine's disks can be lettered as its DOS letters them: each FAT
// partition DOS sees (not the hidden ones), in the order of the disk, each
// with whether it can be a drive. The disk is opened once (a container's
// server started once for all its partitions), and a disk image for
// reading only. Nothing is written.
struct DiskVolume {
    int partition = 0;  // 0: the image is one volume; 1 to 4 a primary partition; from 5 a logical drive
    std::string error;  // empty when the volume can be a drive; else why not, worded to follow "FILE: "
    bool logical() const { return partition > 4; }
};
struct DiskVolumes {
    std::vector<DiskVolume> volumes;  // the primary partitions in table order, then the logical drives
    // Why the image holds no volume at all, or, with volumes, why those
    // after them cannot be found (a chain of logical drives that breaks);
    // empty when the whole disk was read.
    std::string error;
};
DiskVolumes disk_volumes(HostFileSystem& host, const std::string& image_file);

// Which volume of which file a drive on the image is: the image file's
// device and inode and the byte offset of the volume, as "DEV:INODE:OFFSET";
// empty when the file cannot be opened as that volume. Nothing is written
// (with WriteAccess::read_only the file is opened for reading only). A
// container image's volume is told by its partition number instead of its
// offset ("DEV:INODE:@N"), so that no server is started for it.
std::string volume_place(HostFileSystem& host, const std::string& image_file, int partition,
                         WriteAccess wanted = WriteAccess::read_write);

}  // namespace zuz::platform::image
